# Builds the RPMs from the source tarball with packaging/rpm/cinderlattice.spec,
# as a Fedora sysop would (here with --nodeps: Debian's rpm knows none of
# the build requirements), checks what each of the two packages holds and
# requires, and has rpmlint find no error in them. Compiles the programs
# once. Installs nothing on the system.
include("${CMAKE_CURRENT_LIST_DIR}/facility.cmake")
foreach(tool rpmbuild rpmlint)
  require_facility(${tool})
  if(skipped)
    return()
  endif()
endforeach()
set(out "${BINARY_DIR}/rpm-check")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND "${CPACK}" --config "${BINARY_DIR}/CPackSourceConfig.cmake" -B "${out}/source"
                RESULT_VARIABLE packed OUTPUT_QUIET)
set(tarball "${out}/source/cinderlattice-maint-${VERSION}-Source.tar.gz")
if(NOT packed EQUAL 0 OR NOT EXISTS "${tarball}")
  message(FATAL_ERROR "cpack made no source tarball ${tarball}")
endif()
# The build's own flags only, as in a clean build root.
foreach(variable CFLAGS CXXFLAGS LDFLAGS CPPFLAGS)
  unset(ENV{${variable}})
endforeach()
execute_process(COMMAND rpmbuild -ta --nodeps --define "_topdir ${out}/top" --define "_smp_mflags -j2" "${tarball}"
                OUTPUT_FILE "${out}/rpmbuild.log" ERROR_FILE "${out}/rpmbuild.log" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  file(READ "${out}/rpmbuild.log" log)
  message(FATAL_ERROR "rpmbuild failed:\n${log}")
endif()

# The version in cinderlattice.spec is the project's: the packages are named by it.
set(release "${VERSION}-1")
file(GLOB rpms "${out}/top/RPMS/*/*.rpm")
file(GLOB srpm "${out}/top/SRPMS/cinderlattice-${release}.src.rpm")
foreach(name cinderlattice-maint-core cinderlattice-maint)
  file(GLOB ${name} "${out}/top/RPMS/*/${name}-${release}.*.rpm")
  if(NOT ${name})
    message(FATAL_ERROR "no package ${name}-${release} among: ${rpms} (does cinderlattice.spec say Version: ${VERSION}?)")
  endif()
endforeach()
list(LENGTH rpms count)
if(NOT count EQUAL 2 OR NOT srpm)
  message(FATAL_ERROR "expected the two packages and the source package, found: ${rpms} ${srpm}")
endif()

function(query package what into)
  execute_process(COMMAND rpm -qp ${what} "${package}" OUTPUT_VARIABLE said RESULT_VARIABLE queried)
  if(NOT queried EQUAL 0)
    message(FATAL_ERROR "rpm -qp ${what} failed on ${package}")
  endif()
  set(${into} "${said}" PARENT_SCOPE)
endfunction()

# The maintenance alone, with its two manuals and the licence; nothing of
# the companion's.
query("${cinderlattice-maint-core}" -l core_files)
string(REGEX REPLACE "/usr/lib/[.]build-id[^\n]*\n" "" core_files "${core_files}")
string(REGEX REPLACE "/usr/share/licenses/[^\n]*\n" "" core_files "${core_files}")
set(expected "/usr/bin/cinderlattice-maint\n/usr/share/man/man1/cinderlattice-maint.1.gz\n/usr/share/man/man5/User.dat.5.gz\n")
if(NOT core_files STREQUAL expected)
  message(FATAL_ERROR "cinderlattice-maint-core holds\n${core_files}not\n${expected}")
endif()
query("${cinderlattice-maint-core}" -l core_all)
if(NOT core_all MATCHES "\n/usr/share/licenses/cinderlattice-maint-core[^/\n]*/LICENSE\n")
  message(FATAL_ERROR "cinderlattice-maint-core lacks its licence:\n${core_all}")
endif()
# It needs the C library alone.
query("${cinderlattice-maint-core}" --requires core_requires)
string(REGEX REPLACE "(libc[.]so[.]6[^\n]*|rtld[(]GNU_HASH[)]|rpmlib[(][^\n]*)\n" "" others "${core_requires}")
if(NOT others STREQUAL "" OR NOT core_requires MATCHES "libc[.]so[.]6")
  message(FATAL_ERROR "cinderlattice-maint-core needs more than the C library:\n${core_requires}")
endif()

# The companion with everything else, at the paths the Debian packages use.
query("${cinderlattice-maint}" -l files)
foreach(entry /usr/bin/cinderlattice /usr/share/man/man1/cinderlattice.1.gz
        /usr/lib/systemd/system/cinderlattice-maint@.service /usr/lib/systemd/system/cinderlattice-maint@.timer
        /usr/lib/systemd/system/cinderlattice-league@.service /usr/lib/systemd/system/cinderlattice-league@.path
        /usr/share/bash-completion/completions/cinderlattice
        /usr/share/doc/cinderlattice-maint/README.md /usr/share/doc/cinderlattice-maint/changelog.gz
        /usr/share/doc/cinderlattice-maint/docs/guide/setting-up.md
        /usr/share/doc/cinderlattice-maint/docs/tonights-page.png
        /usr/share/doc/cinderlattice-maint/examples/cinderlattice.rules.yml)
  string(FIND "\n${files}" "\n${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "cinderlattice-maint lacks ${entry}:\n${files}")
  endif()
endforeach()
if(files MATCHES "(^|\n)(/usr/bin/cinderlattice-maint|/usr/share/man/man[15]/(cinderlattice-maint[.]1|User[.]dat[.]5)[^\n]*)\n")
  message(FATAL_ERROR "cinderlattice-maint holds the maintenance's ${CMAKE_MATCH_2}")
endif()
# The night runs the maintenance of the same version and release, and the
# companion's libraries come from the programs.
query("${cinderlattice-maint}" --requires requires)
foreach(need "cinderlattice-maint-core([(][^)\n]*[)])? = ${release}" "libsqlite3[.]so[.]0" "libsodium[.]so")
  if(NOT requires MATCHES "(^|\n)${need}")
    message(FATAL_ERROR "cinderlattice-maint does not require ${need}:\n${requires}")
  endif()
endforeach()

# rpmlint with the family's own settings (packaging/rpm/rpmlint.toml):
# warnings may stay, no error.
execute_process(COMMAND rpmlint -c "${SOURCE_DIR}/packaging/rpm/rpmlint.toml" ${rpms} ${srpm}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE linted)
message("${said}")
if(said MATCHES "(^|\n)[^\n]*: E: " OR NOT linted EQUAL 0)
  message(FATAL_ERROR "rpmlint found errors")
endif()
