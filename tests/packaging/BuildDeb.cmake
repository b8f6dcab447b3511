# Builds the Debian package once for every test that reads it: cmake -DCPACK=... -DCONFIG=...
# -DOUT=... -DPREFIX=... -P BuildDeb.cmake. OUT/deb holds the package for the configured prefix,
# and OUT/deb-again the same built a second time, seconds later, for the reproducibility check;
# when that prefix is not /usr and lintian is installed, OUT/deb-usr holds the same package made
# under /usr, the one the policy check judges.
foreach(var CPACK CONFIG OUT PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildDeb.cmake needs -D${var}=...")
  endif()
endforeach()

function(build_deb folder)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${CPACK} --config ${CONFIG} -G DEB -B ${folder} ${ARGN}
    WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${out}\n${err}")
  endif()
  file(GLOB debs ${folder}/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} .deb files in ${folder}, not one:\n${out}")
  endif()
  message(STATUS "Built ${debs}")
endfunction()

build_deb(${OUT}/deb)
# Later by whole seconds, so that a time taken from the clock would differ.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
build_deb(${OUT}/deb-again)
find_program(LINTIAN lintian)
if(PREFIX STREQUAL "/usr" OR NOT LINTIAN)
  file(REMOVE_RECURSE ${OUT}/deb-usr)
else()
  build_deb(${OUT}/deb-usr -D CPACK_PACKAGING_INSTALL_PREFIX=/usr)
endif()
