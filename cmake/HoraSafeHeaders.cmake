# Every library publishes only its own headers, so that a file can include
# the header of another library only if its target links that library: the
# compiler, not a reviewer, keeps the layers apart. Headers are included as
# "folder/file.hpp" (say "files/bank_file.hpp"); several libraries share a
# folder (files/ holds hs_records and hs_files), so a folder of the tree
# cannot be an include folder. Instead each library gets a folder of its own
# in the build tree, include/<target>/, with a link to each header it owns at
# the header's place in the tree (include/hs_records/files/bank_file.hpp),
# and that folder is the library's include folder. The links point at the
# headers in the tree, so an edited header is seen at once; a header added to
# or taken from a library is seen at the next configure.

# horasafe_headers(<target> [HEADERS <header>...]): publishes the headers of
# <target>, a library defined in the current folder: the header beside each
# of its sources (foo.hpp beside foo.cpp) and the HEADERS named, paths from
# the current folder (header-only headers, and all of an INTERFACE library's).
function(horasafe_headers target)
  cmake_parse_arguments(H "" "" "HEADERS" ${ARGN})
  set(headers ${H_HEADERS})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      string(REGEX REPLACE "\\.cpp$" ".hpp" header "${source}")
      if(NOT header STREQUAL source AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
        list(APPEND headers ${header})
      endif()
    endforeach()
  endif()

  # Built afresh at each configure, so that a header no longer published
  # leaves no link behind.
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS headers)
    get_filename_component(path ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "horasafe_headers(${target}): no header ${path}")
    endif()
    file(RELATIVE_PATH spelling ${CMAKE_SOURCE_DIR} ${path})
    get_filename_component(folder ${root}/${spelling} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${path} ${root}/${spelling} SYMBOLIC)
  endforeach()

  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
