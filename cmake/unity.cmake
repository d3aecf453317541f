# Unity builds: the sources of a target are compiled in groups, each group
# one translation unit, so that headers are parsed and their inline code
# generated once per group instead of once per file. Which files may share a
# group is decided from their contents (cmake/unity_groups.awk): files that
# mention a name another keeps to itself are kept apart. The groups are made
# when CMake configures.
set(HALCYRA_UNITY_BATCH 8 CACHE STRING "Most source files in one unity group")

# halcyra_unity_groups(TARGET...): groups the C++ sources of each target.
# Sources with options or definitions of their own are compiled on their own.
function(halcyra_unity_groups)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(files)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(options OR definitions)
        continue()
      endif()
      list(APPEND files ${path})
    endforeach()
    list(LENGTH files count)
    if(count LESS 2)
      continue()
    endif()
    execute_process(COMMAND awk -v batch=${HALCYRA_UNITY_BATCH} -v root=${CMAKE_SOURCE_DIR} -f ${CMAKE_SOURCE_DIR}/cmake/unity_groups.awk ${files}
                    OUTPUT_VARIABLE groups RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "The unity groups of ${target} could not be made (awk: ${failed}).")
    endif()
    string(REPLACE "\n" ";" groups "${groups}")
    # The group files name their sources relative to the source folder (which
    # is on the include path), not by absolute path as CMake's own unity
    # files do: the compile cache then serves a clone in another folder too.
    set(names)
    foreach(line ${groups})
      if(line MATCHES "^([0-9]+) (.+)$")
        set(name ${target}_${CMAKE_MATCH_1})
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${CMAKE_MATCH_2})
        if(NOT name IN_LIST names)
          list(APPEND names ${name})
          set(content_${name} "/* made by cmake/unity.cmake */\n")
        endif()
        string(APPEND content_${name} "#include \"${relative}\"\n")
        set_property(SOURCE ${CMAKE_MATCH_2} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
      endif()
    endforeach()
    foreach(name ${names})
      set(group ${CMAKE_BINARY_DIR}/unity/${name}.cpp)
      # Written only when its text changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${group} CONTENT "${content_${name}}" @ONLY)
      target_sources(${target} PRIVATE ${group})
    endforeach()
  endforeach()
endfunction()

# halcyra_unity_groups_below(FOLDER): every library and program made in the
# folder and the folders below it that lie in the source tree.
function(halcyra_unity_groups_below folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      halcyra_unity_groups(${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below ${folders})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${below} NORMALIZE inside)
    if(inside)
      halcyra_unity_groups_below(${below})
    endif()
  endforeach()
endfunction()
