# What `cmake --install` puts under the prefix: the two programs and the
# sysop's test call horasafe-testcall, their manual pages, the files of
# samples/ in share/horasafe (the data the test call uses, which must not
# live under share/doc: a system may leave the documentation out), and the
# sysop's reading in share/doc/horasafe: the README, the docs/ and samples/
# folders when the tree has them, laid out as in the tree so that links
# between them still work, the example systemd units of docs/examples/ in
# examples/, and the package's copyright and changelog. Tests, the fixture
# tools and the benchmarks have no install rule and stay in the build folder.
#
# The documentation's samples are a copy, not links to share/horasafe: a
# sysop who copies that folder (cp -r) to a board gets the files, not links
# that lead nowhere from there.
#
# The manual pages and the changelog go in compressed as Debian wants them
# (gzip -9n: the best compression, and no file name or time stamp, so that
# every build makes the same bytes); the Debian package holds these same
# files, and so does an install from cmake --install.
include(GNUInstallDirs)

set(HORASAFE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/horasafe)
set(HORASAFE_DATA_DIR ${CMAKE_INSTALL_DATAROOTDIR}/horasafe)

install(TARGETS HoraSafe VEDIRA horasafe-testcall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# horasafe-testcall finds the installed samples from its own folder.
file(RELATIVE_PATH HORASAFE_SAMPLES_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${HORASAFE_DATA_DIR})
set_property(TARGET horasafe-testcall PROPERTY HORASAFE_SAMPLES_FROM_BIN ${HORASAFE_SAMPLES_FROM_BIN})

find_program(HORASAFE_GZIP gzip REQUIRED)
set(HORASAFE_GZIPPED_FILES)
# horasafe_gzip(SOURCE OUTPUT): OUTPUT in the build folder is SOURCE, compressed.
function(horasafe_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${HORASAFE_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(HORASAFE_GZIPPED_FILES ${HORASAFE_GZIPPED_FILES} ${output} PARENT_SCOPE)
endfunction()

set(HORASAFE_MAN_PAGES)
foreach(page HoraSafe VEDIRA horasafe-testcall)
  horasafe_gzip(${CMAKE_SOURCE_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  list(APPEND HORASAFE_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
# A version without a Debian revision makes a native package, whose
# changelog is changelog.gz.
horasafe_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/doc)
add_custom_target(horasafe_gzipped_files ALL DEPENDS ${HORASAFE_GZIPPED_FILES})

install(FILES ${HORASAFE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md cmake/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${HORASAFE_DOC_DIR})
# OPTIONAL: a tree without one of these folders installs without it; one that
# gains it later installs it without being configured again. The examples
# have a folder of their own.
install(DIRECTORY docs samples DESTINATION ${HORASAFE_DOC_DIR} OPTIONAL REGEX "/docs/examples$" EXCLUDE)
install(DIRECTORY docs/examples/ DESTINATION ${HORASAFE_DOC_DIR}/examples OPTIONAL)
# The sample scripts (horasafe-login, horasafe-after-call) are executable
# outside share/doc, as Debian wants a script to be; the other samples are
# plain data.
install(DIRECTORY samples/ DESTINATION ${HORASAFE_DATA_DIR} OPTIONAL
  PATTERN "horasafe-*" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
