# awk -v batch=N -v root=SOURCE_FOLDER -f unity_groups.awk FILE...
# Puts the source files of one target into unity groups of at most N files
# and prints "GROUP FILE" per file, in the order given.
#
# The files of a group are compiled as one translation unit, where the names
# each file keeps to itself (anonymous namespace, static, macros) become the
# group's: a name of one file could then clash with, or silently take the
# place of, a name another file or a header it includes means. Two files
# share a group only when neither mentions, itself or in the project headers
# it includes, a name the other keeps to itself. The local names are taken
# from declarations that start in column 0 (as formatted here) inside
# "namespace {" ... "}  // namespace", from column-0 "static" declarations
# and from #define; a mention is any word.

function local_name(line) {
    if (line ~ /^(struct|class|union|enum)[ \t]/) {
        sub(/^enum[ \t]+(class|struct)[ \t]+/, "enum ", line)
        sub(/^[a-z]+[ \t]+/, "", line)
        match(line, /^[A-Za-z_][A-Za-z0-9_]*/)
        return substr(line, RSTART, RLENGTH)
    }
    if (line ~ /^using[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=/) {
        sub(/^using[ \t]+/, "", line)
        match(line, /^[A-Za-z_][A-Za-z0-9_]*/)
        return substr(line, RSTART, RLENGTH)
    }
    gsub(/alignas\([^)]*\)/, "", line)
    gsub(/\[\[[^]]*\]\]/, "", line)
    # The declared name is the last word before the first ( = [ ; or {.
    if (!match(line, /[(=[;{]/)) return ""
    line = substr(line, 1, RSTART - 1)
    if (line ~ /operator/) return ""
    if (!match(line, /[A-Za-z_][A-Za-z0-9_]*[ \t]*$/)) return ""
    line = substr(line, RSTART, RLENGTH)
    sub(/[ \t]+$/, "", line)
    return line
}

function add_local(name) {
    if (name == "" || (nfiles, name) in isLocal) return
    isLocal[nfiles, name] = 1
    locals[nfiles, ++nlocals[nfiles]] = name
}

# Notes every word of a line under a key (a file number, or "h:" and a header).
function note_words(key, line) {
    while (match(line, /[A-Za-z_][A-Za-z0-9_]*/)) {
        words[key, substr(line, RSTART, RLENGTH)] = 1
        line = substr(line, RSTART + RLENGTH)
    }
}

# The project header a line includes ("" for none).
function included(line) {
    if (line !~ /^#[ \t]*include[ \t]*"/) return ""
    sub(/^#[ \t]*include[ \t]*"/, "", line)
    sub(/".*/, "", line)
    return line
}

# Reads a header of the project once: its words and its includes.
function load_header(h,    path, line, next_h) {
    if (h in loaded) return
    loaded[h] = 1
    path = root "/" h
    while ((getline line < path) > 0) {
        note_words("h:" h, line)
        next_h = included(line)
        if (next_h != "") includes["h:" h, ++nincludes["h:" h]] = next_h
    }
    close(path)
}

# Marks the headers file f includes, directly or through others.
function reach(f, key,    i, h) {
    for (i = 1; i <= nincludes[key]; i++) {
        h = includes[key, i]
        if ((f, h) in reached) continue
        reached[f, h] = 1
        load_header(h)
        heads[f, ++nheads[f]] = h
        reach(f, "h:" h)
    }
}

FNR == 1 {
    files[++nfiles] = FILENAME
    anonymous = 0
}

{
    line = $0
    note_words(nfiles, line)
    h = included(line)
    if (h != "") includes[nfiles, ++nincludes[nfiles]] = h
    if (line ~ /^namespace[ \t]*\{/) { anonymous = 1; next }
    if (anonymous && line ~ /^\}[ \t]*\/\/[ \t]*namespace[ \t]*$/) { anonymous = 0; next }
    if (line ~ /^using[ \t]+[A-Za-z_:]+::/) next  # naming another's entity keeps no name
    name = ""
    if (line ~ /^#[ \t]*define[ \t]/) {
        sub(/^#[ \t]*define[ \t]+/, "", line)
        match(line, /^[A-Za-z_][A-Za-z0-9_]*/)
        name = substr(line, RSTART, RLENGTH)
    } else if (line ~ /^static[ \t]/ && line !~ /^static_assert/) {
        name = local_name(substr(line, 8))
    } else if (anonymous && line ~ /^[A-Za-z_]/ && line !~ /^(template|public|private|protected|namespace|using[ \t]+namespace|TEST|INSTANTIATE|static_assert)/) {
        name = local_name(line)
    }
    add_local(name)
    # Further declarators of the line: "a = 1, b = 2".
    if (anonymous || $0 ~ /^static[ \t]/) {
        rest = $0
        while (match(rest, /,[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[^=]/)) {
            name = substr(rest, RSTART + 1, RLENGTH - 2)
            gsub(/[ \t=]/, "", name)
            add_local(name)
            rest = substr(rest, RSTART + RLENGTH)
        }
    }
}

# Whether file a, or a header it includes, mentions a name file b keeps to
# itself.
function mentions(a, b,    i, j, name) {
    for (i = 1; i <= nlocals[b]; i++) {
        name = locals[b, i]
        if ((a, name) in words) return 1
        for (j = 1; j <= nheads[a]; j++)
            if (("h:" heads[a, j], name) in words) return 1
    }
    return 0
}

END {
    for (f = 1; f <= nfiles; f++) reach(f, f)
    ngroups = 0
    for (f = 1; f <= nfiles; f++) {
        chosen = 0
        for (g = 1; g <= ngroups && !chosen; g++) {
            if (size[g] >= batch) continue
            fits = 1
            for (m = 1; m <= size[g] && fits; m++) {
                other = member[g, m]
                if (mentions(f, other) || mentions(other, f)) fits = 0
            }
            if (fits) chosen = g
        }
        if (!chosen) chosen = ++ngroups
        member[chosen, ++size[chosen]] = f
        print chosen, files[f]
    }
}
