# cmake -DCOMPILER=... -DSOURCE=... -DROOT=... -DCASES=n -P catalogue_misuse.cmake
# The source compiles with MISUSE=0 and fails with each of MISUSE=1..n.
foreach(misuse RANGE 0 ${CASES})
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${ROOT} -DMISUSE=${misuse} ${SOURCE}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(misuse EQUAL 0 AND failed)
    message(FATAL_ERROR "The catalogue's correct uses do not compile:\n${err}")
  endif()
  if(NOT misuse EQUAL 0 AND NOT failed)
    message(FATAL_ERROR "Misuse ${misuse} of the message catalogue compiles; it must not.")
  endif()
  if(NOT misuse EQUAL 0 AND NOT err MATCHES "catalogue_misuse.cpp")
    message(FATAL_ERROR "Misuse ${misuse} failed for a reason of its own:\n${err}")
  endif()
endforeach()
