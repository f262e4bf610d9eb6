# tolvarin_library(NAME SOURCES...): a static library of one src/ folder. Its headers are
# reached as "NAME/header.h" by a target that links it, and by nothing else: the include root
# holds a link to this folder alone, so a folder cannot include a layer it does not link.
function(tolvarin_library name)
  add_library(${name} STATIC ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
endfunction()
