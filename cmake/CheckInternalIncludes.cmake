# A library's internal/ headers are its own: no other library or program may include them (its
# tests and benchmarks may). Run by the build with -DROOT=<source dir> -DSTAMP=<file to touch>.
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp" "${ROOT}/game/*.h"
     "${ROOT}/game/*.cpp" "${ROOT}/modules/*.h" "${ROOT}/modules/*.cpp" "${ROOT}/apps/*.h" "${ROOT}/apps/*.cpp")
set(violations "")
foreach(source ${sources})
  file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/internal/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)/internal/.*$" "\\1" owner "${line}")
    string(FIND "${source}" "${owner}/" at)
    if(NOT at EQUAL 0)
      string(APPEND violations "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Internal headers included from outside their library:${violations}")
endif()
file(TOUCH "${STAMP}")
