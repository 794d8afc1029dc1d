# Builds with the flags Debian builds its packages with, taken from
# dpkg-buildflags with every hardening feature on: _FORTIFY_SOURCE, the
# stack protector, format checks, and full RELRO with immediate binding
# (Debian's gcc makes position-independent executables by default, so
# dpkg-buildflags names no flag for that). The Debian package is built this
# way, and lintian then finds no hardening- tag; it needs dpkg-dev.
#
# dpkg-buildflags also names the optimisation (-O2) and debug information
# (-g); they come after the build type's own flags and so win over them,
# as in a package built by debhelper.
option(TARVEL_DEBIAN_BUILD_FLAGS "Build with Debian's hardened flags from dpkg-buildflags" OFF)
if(NOT TARVEL_DEBIAN_BUILD_FLAGS)
  return()
endif()

find_program(TARVEL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(tarvel_debian_hardening "hardening=+all")

# tarvel_debian_build_flags(FLAG OUT): dpkg-buildflags --get FLAG as a list.
# It runs in the source folder: the file prefix map it gives (the build
# path written as .) is taken from the folder it runs in.
function(tarvel_debian_build_flags flag out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${tarvel_debian_hardening}
            ${TARVEL_DPKG_BUILDFLAGS} --get ${flag}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed (${result})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tarvel_debian_build_flags(CPPFLAGS tarvel_debian_cppflags)
tarvel_debian_build_flags(CFLAGS tarvel_debian_cflags)
tarvel_debian_build_flags(CXXFLAGS tarvel_debian_cxxflags)
tarvel_debian_build_flags(LDFLAGS tarvel_debian_ldflags)

foreach(flag IN LISTS tarvel_debian_cppflags)
  add_compile_options(${flag})
endforeach()
foreach(flag IN LISTS tarvel_debian_cflags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS tarvel_debian_cxxflags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
add_link_options(${tarvel_debian_ldflags})
string(REPLACE ";" " " tarvel_shown_flags "${tarvel_debian_cppflags};${tarvel_debian_cxxflags};${tarvel_debian_ldflags}")
message(STATUS "Debian build flags (${tarvel_debian_hardening}): ${tarvel_shown_flags}")
