# What `cmake --install` puts under the prefix: the two programs, their
# manual pages, and the sysop's reading (the README, and the docs/ and
# samples/ folders when the tree has them) in share/doc/horasafe, laid out as
# in the tree so that links between them still work. Tests, the fixture
# tool and the benchmarks have no install rule and stay in the build folder.
include(GNUInstallDirs)

set(HORASAFE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/horasafe)

install(TARGETS HoraSafe VEDIRA RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/HoraSafe.1 man/VEDIRA.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${HORASAFE_DOC_DIR})
# OPTIONAL: a tree without one of these folders installs without it; one that
# gains it later installs it without being configured again.
install(DIRECTORY docs samples DESTINATION ${HORASAFE_DOC_DIR} OPTIONAL)
