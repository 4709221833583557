# Builds the Debian packages with dpkg-buildpackage in a copy of this tree,
# in a scratch directory, or takes those built already in the folder that
# CINDERLATTICE_DEBIAN_PACKAGES names (CI's, built on a fresh Debian 12).
# Checks what each holds and needs, has hardening-check pass on both
# programs and lintian -I --pedantic find no tag that debian/ does not
# override with its reason. Installs nothing on the system.
include("${CMAKE_CURRENT_LIST_DIR}/facility.cmake")
foreach(tool dpkg-buildpackage dh lintian hardening-check)
  require_facility(${tool})
  if(skipped)
    return()
  endif()
endforeach()
set(out "${BINARY_DIR}/package-check")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
if(DEFINED ENV{CINDERLATTICE_DEBIAN_PACKAGES})
  set(made "$ENV{CINDERLATTICE_DEBIAN_PACKAGES}")
else()
  execute_process(COMMAND dpkg-checkbuilddeps WORKING_DIRECTORY "${SOURCE_DIR}" ERROR_VARIABLE unmet
                  RESULT_VARIABLE met)
  if(NOT met EQUAL 0)
    if(DEFINED ENV{CI})
      message(FATAL_ERROR "the build dependencies are needed in CI: ${unmet}")
    endif()
    message("SKIPPED: the build dependencies are not installed: ${unmet}(apt-get build-dep ./)")
    return()
  endif()
  # The tree without its build folders, as a source package holds it.
  execute_process(COMMAND tar -C "${SOURCE_DIR}" --exclude=./.git "--exclude=./build*" "--exclude=./obj-*"
                          --exclude=./debian/.debhelper --exclude=./debian/tmp -cf "${out}/tree.tar" .
                  RESULT_VARIABLE copied)
  file(MAKE_DIRECTORY "${out}/src")
  execute_process(COMMAND tar -C "${out}/src" -xf "${out}/tree.tar" RESULT_VARIABLE unpacked)
  if(NOT copied EQUAL 0 OR NOT unpacked EQUAL 0)
    message(FATAL_ERROR "could not copy the tree")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_OPTIONS=nocheck\ parallel=4 dpkg-buildpackage -us -uc
                  WORKING_DIRECTORY "${out}/src" OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "dpkg-buildpackage failed:\n${log}")
  endif()
  set(made "${out}")
endif()

# package(NAME): the path of NAME's .deb, its listing in `listing`.
function(package name)
  file(GLOB deb "${made}/${name}_*.deb")
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package ${name} in ${made}, found: ${deb}")
  endif()
  execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not list ${deb}")
  endif()
  # Nothing enables a unit: no maintainer scripts, no links in /etc.
  execute_process(COMMAND dpkg-deb -e ${deb} "${out}/control-${name}")
  file(GLOB scripts "${out}/control-${name}/*inst" "${out}/control-${name}/*rm")
  if(scripts OR listing MATCHES "/etc/")
    message(FATAL_ERROR "${name} must not enable anything: ${scripts}")
  endif()
  execute_process(COMMAND dpkg-deb -x ${deb} "${out}/files")
  set(deb "${deb}" PARENT_SCOPE)
  set(listing "${listing}" PARENT_SCOPE)
endfunction()
function(holds name)
  foreach(entry ${ARGN})
    string(FIND "${listing}" " ${entry}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name} lacks ${entry}:\n${listing}")
    endif()
  endforeach()
endfunction()

# The maintenance, with the C library alone.
package(cinderlattice-maint-core)
holds(cinderlattice-maint-core ./usr/bin/cinderlattice-maint ./usr/share/man/man1/cinderlattice-maint.1.gz
      ./usr/share/man/man5/User.dat.5.gz ./usr/share/doc/cinderlattice-maint-core/copyright
      ./usr/share/doc/cinderlattice-maint-core/changelog.gz)
if(listing MATCHES "/usr/bin/cinderlattice\n|systemd")
  message(FATAL_ERROR "the maintenance's package holds the companion's files:\n${listing}")
endif()
execute_process(COMMAND dpkg-deb -f ${deb} Depends Version OUTPUT_VARIABLE fields)
message("cinderlattice-maint-core:\n${fields}")
if(NOT fields MATCHES "^Depends: libc6 \\(>= [0-9.]+\\)\nVersion: ([^\n]+)\n$")
  message(FATAL_ERROR "the maintenance must need the C library alone, computed from the program")
endif()
set(version "${CMAKE_MATCH_1}")

# The companion with the units, under the earlier package's name, needing
# the maintenance of its own version.
package(cinderlattice-maint)
holds(cinderlattice-maint ./usr/bin/cinderlattice ./usr/share/man/man1/cinderlattice.1.gz
      ./usr/share/doc/cinderlattice-maint/README.md ./usr/share/doc/cinderlattice-maint/copyright
      ./usr/share/doc/cinderlattice-maint/docs/guide/troubleshooting.md
      ./usr/share/doc/cinderlattice-maint/docs/guide/scheduling.md
      ./usr/share/doc/cinderlattice-maint/docs/tonights-page.png
      ./usr/share/doc/cinderlattice-maint/examples/cinderlattice.rules.yml
      ./usr/share/doc/cinderlattice-maint/changelog.gz ./usr/share/bash-completion/completions/cinderlattice
      ./usr/lib/systemd/system/cinderlattice-maint@.service ./usr/lib/systemd/system/cinderlattice-maint@.timer
      ./usr/lib/systemd/system/cinderlattice-league@.service ./usr/lib/systemd/system/cinderlattice-league@.path)
if(listing MATCHES "/usr/bin/cinderlattice-maint\n|man5")
  message(FATAL_ERROR "the companion's package holds the maintenance's files:\n${listing}")
endif()
execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE fields)
message("cinderlattice-maint:\n${fields}")
string(REPLACE "." "\\." version_pattern "${version}")
foreach(needed "cinderlattice-maint-core \\(= ${version_pattern}\\)" "libsqlite3-0 \\(>= " "libsodium23 \\(>= "
               "libc6 \\(>= ")
  if(NOT fields MATCHES "^([^\n]*, )?${needed}")
    message(FATAL_ERROR "the companion's Depends lacks ${needed}")
  endif()
endforeach()

# Every hardening flag in both programs. Control flow integrity is left
# out: Debian 12's C library start files lack the property, so no program
# linked there has it.
foreach(program cinderlattice cinderlattice-maint)
  set(flags --nocfprotection)
  execute_process(COMMAND hardening-check ${flags} "${out}/files/usr/bin/${program}" OUTPUT_VARIABLE said
                  RESULT_VARIABLE hardened)
  message("${said}")
  if(NOT hardened EQUAL 0)
    message(FATAL_ERROR "hardening-check fails on ${program}")
  endif()
endforeach()

file(GLOB uploads "${made}/*.changes" "${made}/*.dsc")
if(NOT uploads)
  message(FATAL_ERROR "no .changes or .dsc in ${made}")
endif()
execute_process(COMMAND lintian -I --pedantic --tag-display-limit 0 --fail-on error,warning,info,pedantic ${uploads}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE linted)
message("${said}")
if(said MATCHES "(^|\n)[EWIPX]: " OR NOT linted EQUAL 0)
  message(FATAL_ERROR "lintian found a tag that is not overridden")
endif()
