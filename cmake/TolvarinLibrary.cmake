# tolvarin_library(NAME [HEADERS_AS PREFIX] SOURCES...): a static library of one src/ folder.
# Its headers are reached as "PREFIX/header.h" (PREFIX is NAME unless given) by a target that
# links it, and by nothing else: the include root holds links to this folder's own headers
# alone, so a folder cannot include a layer it does not link, nor a room below it (a sub-folder
# that is a library of its own). A header named *_p.h is private: it gets no link and is
# reached only from its own folder.
function(tolvarin_library name)
  cmake_parse_arguments(L "" "HEADERS_AS" "" ${ARGN})
  if(NOT L_HEADERS_AS)
    set(L_HEADERS_AS ${name})
  endif()
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(dir ${root}/${L_HEADERS_AS})
  # An older build linked the whole folder, sub-folders and all.
  if(IS_SYMLINK ${dir})
    file(REMOVE ${dir})
  endif()
  file(MAKE_DIRECTORY ${dir})
  # A header moved or made private leaves its link behind, pointing nowhere.
  file(GLOB links ${dir}/*.h)
  foreach(link IN LISTS links)
    if(NOT EXISTS ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    if(NOT header MATCHES "_p\\.h$" AND NOT EXISTS ${dir}/${header})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${dir}/${header} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
endfunction()
