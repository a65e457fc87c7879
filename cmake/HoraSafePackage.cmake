# The Debian package `horasafe` (cpack in a build folder, or the `package`
# target): what HoraSafeInstall.cmake installs, under /usr.
set(HORASAFE_PACKAGE_MAINTAINER "HoraSafe maintainers <maintainers@horasafe.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME horasafe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${HORASAFE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HORASAFE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time bank door for a Maximus BBS")
# Lines of the long description as Debian wants them, under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "HoraSafe lets the callers of a Maximus bulletin-board system save the"
  "minutes left over in a call, take them out on a later call, give them to"
  "other callers or spend them on the day's download tally."
  "HoraSafe is the door the host starts for the caller on a line, and the"
  "sysop's local bank manager, purge and sort tool; VEDIRA applies each"
  "account's minutes of the day to the host's user file.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The programs link the C++ run-time in (outside the sanitizer build), so
# the C library is all they need; dpkg-shlibdeps finds the version their
# symbols ask for. Without it, the build machine's C library version is a
# safe lower bound (the static C++ run-time may use its newest functions).
find_program(HORASAFE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HORASAFE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE HORASAFE_LIBC_VERSION
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" HORASAFE_LIBC_VERSION "${HORASAFE_LIBC_VERSION}")
  if(NOT HORASAFE_LIBC_VERSION)
    message(FATAL_ERROR "Neither dpkg-shlibdeps nor the C library's version: the package's Depends cannot be set")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${HORASAFE_LIBC_VERSION})")
endif()

include(CPack)
