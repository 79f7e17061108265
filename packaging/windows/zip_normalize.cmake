# Run by cpack after it has made the zip: Debian's strip-nondeterminism (the reproducible
# builds tool) dates every entry by the release's date (source_date.cmake) and drops what the
# file system put there, the access and change times and the order the folder lists its
# files in, so that the same commit makes the same zip, byte for byte. cpack runs with TZ=UTC:
# a zip keeps local times.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
tavolin_source_date(epoch "${CPACK_TAVOLIN_SOURCE_DIR}")
if(NOT CPACK_TAVOLIN_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The release zip needs strip-nondeterminism (Debian's package "
                      "strip-nondeterminism, which scripts/deps.sh installs)")
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_TAVOLIN_STRIP_NONDETERMINISM} -t zip -T ${epoch} "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism ${file}: ${status}")
  endif()
endforeach()
