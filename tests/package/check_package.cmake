# Builds the .deb into a scratch directory, checks what it holds, and has
# lintian find no error and no warning in it. Installs nothing on the system.
include("${CMAKE_CURRENT_LIST_DIR}/facility.cmake")
# The package's Depends are computed from the programs by these two.
foreach(tool file dpkg-shlibdeps)
  require_facility(${tool})
  if(skipped)
    return()
  endif()
endforeach()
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
        ./usr/share/man/man1/cinderlattice-maint.1.gz ./usr/share/man/man1/cinderlattice.1.gz
        ./usr/share/man/man5/User.dat.5.gz
        ./usr/share/doc/cinderlattice-maint/README.md ./usr/share/doc/cinderlattice-maint/copyright
        ./usr/share/doc/cinderlattice-maint/docs/guide/troubleshooting.md
        ./usr/share/doc/cinderlattice-maint/docs/tonights-page.png
        ./usr/share/doc/cinderlattice-maint/examples/cinderlattice.rules.yml
        ./usr/share/doc/cinderlattice-maint/changelog.gz ./usr/share/bash-completion/completions/cinderlattice
        ./usr/lib/systemd/system/cinderlattice-maint@.service ./usr/lib/systemd/system/cinderlattice-maint@.timer
        ./usr/lib/systemd/system/cinderlattice-league@.service ./usr/lib/systemd/system/cinderlattice-league@.path)
  string(FIND "${listing}" " ${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${entry}:\n${listing}")
  endif()
endforeach()
# Nothing enables the timer: no maintainer scripts, no links in /etc.
execute_process(COMMAND dpkg-deb -e ${debs} "${out}/control")
file(GLOB scripts "${out}/control/*inst" "${out}/control/*rm")
if(scripts OR listing MATCHES "/etc/")
  message(FATAL_ERROR "the package must not enable anything: ${scripts}")
endif()
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends OUTPUT_VARIABLE fields)
message("${fields}")
if(NOT fields MATCHES "Depends: [^\n]*libc6 \\(>= ")
  message(FATAL_ERROR "Depends was not computed from the programs")
endif()

require_facility(lintian)
if(skipped)
  return()
endif()
execute_process(COMMAND lintian --no-tag-display-limit ${debs} OUTPUT_VARIABLE said ERROR_VARIABLE said
                RESULT_VARIABLE linted)
message("${said}")
if(said MATCHES "(^|\n)[EW]: " OR NOT linted EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings")
endif()
