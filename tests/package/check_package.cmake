# Builds the .deb into a scratch directory and checks that it holds both
# programs and both man pages. Installs nothing on the system.
set(out "${BINARY_DIR}/package-check")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BINARY_DIR}/CPackConfig.cmake" -B "${out}"
                RESULT_VARIABLE built OUTPUT_QUIET)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "cpack failed")
endif()
file(GLOB debs "${out}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not list ${debs}")
endif()
foreach(entry ./usr/bin/cinderlattice-maint ./usr/bin/cinderlattice
        ./usr/share/man/man1/cinderlattice-maint.1 ./usr/share/man/man1/cinderlattice.1
        ./usr/share/doc/cinderlattice-maint/README.md ./usr/share/doc/cinderlattice-maint/LICENSE)
  string(FIND "${listing}" " ${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${entry}:\n${listing}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends OUTPUT_VARIABLE fields)
message("${fields}")
