# Level event-code modules for tests and benchmarks: C compiled for 32-bit
# Windows with clang and linked into DLL images with lld-link, at build time.
find_program(HALCYRA_CLANG NAMES clang clang-14)
find_program(HALCYRA_LLD_LINK NAMES lld-link lld-link-14)
if(NOT HALCYRA_CLANG OR NOT HALCYRA_LLD_LINK)
  message(FATAL_ERROR
    "The level-code modules of the tests and benchmarks need clang and lld-link "
    "(Debian packages clang and lld, in cmake/setup.sh's list). Install them and configure again.")
endif()

set(HALCYRA_MODULE_DIR ${CMAKE_BINARY_DIR}/modules CACHE INTERNAL "where the level-code modules are built")
set(HALCYRA_MODULE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/eventcode/modules)
file(MAKE_DIRECTORY ${HALCYRA_MODULE_DIR})

# halcyra_guest_module(NAME SOURCES a.c ... [FLAGS ...] [LINK ...] [DEPENDS ...])
# writes ${HALCYRA_MODULE_DIR}/NAME.dll (and NAME.lib, its import library).
function(halcyra_guest_module name)
  cmake_parse_arguments(M "" "" "SOURCES;FLAGS;LINK;DEPENDS" ${ARGN})
  set(objects)
  foreach(source ${M_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    set(object ${HALCYRA_MODULE_DIR}/${name}.${stem}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${HALCYRA_CLANG} --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -fno-math-errno -O2 -fno-vectorize -fno-slp-vectorize -Wall -Werror
              ${M_FLAGS} -I${HALCYRA_MODULE_SOURCE_DIR} -c ${HALCYRA_MODULE_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${HALCYRA_MODULE_SOURCE_DIR}/${source} ${HALCYRA_MODULE_SOURCE_DIR}/event_code.h
      COMMENT "Compiling level-code module source ${name}/${source}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(dll ${HALCYRA_MODULE_DIR}/${name}.dll)
  add_custom_command(OUTPUT ${dll}
    COMMAND ${HALCYRA_LLD_LINK} /dll /noentry /nodefaultlib /machine:x86 /nologo /out:${dll}
            /implib:${HALCYRA_MODULE_DIR}/${name}.lib ${objects} ${M_LINK}
    DEPENDS ${objects} ${M_DEPENDS}
    COMMENT "Linking level-code module ${name}.dll"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY HALCYRA_GUEST_MODULES ${dll})
endfunction()
