# The hardening that Debian builds its packages with (dpkg-buildflags with
# hardening=+all), for every build of the project and every target in it,
# each flag where its platform has it: fortify (at level 3 where the
# compiler has it, see below), a strong stack protector, format checks,
# stack clash protection, control-flow protection on x86, full RELRO with
# bind-now, and position-independent executables.
#
# A distribution's own flags come first: CFLAGS, CXXFLAGS and LDFLAGS in the
# environment at the first configure (dpkg-buildflags, rpm's %optflags) end
# up in CMAKE_<LANG>_FLAGS and CMAKE_EXE_LINKER_FLAGS. Each kind of hardening
# that they mention at all, on or off, at whatever level, is theirs to
# decide, and nothing is added for it: a second _FORTIFY_SOURCE, say, would
# only warn that it is defined twice.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

function(cinderlattice_harden)
  set(given "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}")
  set(given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
  set(x86 FALSE)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    set(x86 TRUE)
  endif()
  set(elf FALSE)
  if(UNIX AND NOT APPLE)
    set(elf TRUE)
  endif()

  # glibc's and mingw-w64's checked string and memory calls need the
  # optimizer, and a sanitizer build checks the same calls itself, through
  # the plain functions that fortify would replace. Level 2 checks only
  # sizes known as the code is compiled, and the compiler proves every such
  # copy in the maintenance safe, so none is left checked there; level 3
  # (glibc with GCC 12 or Clang 9 on) checks the sizes known as it runs,
  # such as those of a path's parts. mingw-w64 has level 2.
  set(fortify 2)
  if(NOT WIN32 AND ((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
                    OR (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 9)))
    set(fortify 3)
  endif()
  if(NOT given MATCHES "_FORTIFY_SOURCE" AND NOT CINDERLATTICE_SANITIZE)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${fortify}>)
  endif()
  if(NOT given MATCHES "-f(no-)?stack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  if(NOT given MATCHES "-W(no-)?format|format-security")
    add_compile_options(-Wformat -Werror=format-security)
  endif()
  # Windows probes every large stack frame already (___chkstk_ms) and has no
  # use for x86's branch markers; elsewhere both come from the compiler.
  if(NOT WIN32 AND NOT given MATCHES "stack-clash-protection")
    check_cxx_compiler_flag(-fstack-clash-protection has_stack_clash_protection)
    if(has_stack_clash_protection)
      add_compile_options(-fstack-clash-protection)
    endif()
  endif()
  if(NOT WIN32 AND x86 AND NOT given MATCHES "cf-protection")
    add_compile_options(-fcf-protection)
  endif()
  if(elf AND NOT given_link MATCHES "(-z,| -z *)(no)?relro")
    add_link_options(-Wl,-z,relro)
  endif()
  if(elf AND NOT given_link MATCHES "(-z,| -z *)(now|lazy)")
    add_link_options(-Wl,-z,now)
  endif()
  # Debian's and Fedora's compilers make position-independent executables
  # unasked, and their libraries' code for them; elsewhere CMake asks, at
  # the cost of -fPIC for the libraries.
  if(NOT WIN32 AND NOT "${given} ${given_link}" MATCHES "-f(no-)?(pie|PIE)|-(no-)?pie")
    check_cxx_source_compiles("#ifndef __PIE__\n#error\n#endif\nint main() { return 0; }" compiler_makes_pie)
    if(NOT compiler_makes_pie)
      check_pie_supported(LANGUAGES CXX)
      set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
    endif()
  endif()
  # mingw-w64's stack protector and checked calls live in libssp: linked
  # from its archive, ahead of the DLL's import library that the compiler
  # driver names, so that the programs need no libssp-0.dll beside them.
  if(MINGW)
    link_libraries(-l:libssp.a)
  endif()
endfunction()
