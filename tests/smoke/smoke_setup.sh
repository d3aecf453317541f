# Sourced by the smoke scripts after they set `demo` and `work` (a fresh
# folder their EXIT trap removes), and `demo_options` when the data kit
# needs options: the demo data in $work/data, and folders of the run's own
# for the user's settings, run files and documents, so that a run keeps
# nothing of the user's.
mkdir -p "$work/data" "$work/config" "$work/run" "$work/documents"
"$demo" ${demo_options[@]+"${demo_options[@]}"} "$work/data" || { echo "FAIL: demo data"; exit 1; }
export HALCYRA_HEADLESS=1 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" XDG_DOCUMENTS_DIR="$work/documents"
