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

# tolvarin_ondemand_library(TARGET DEFINE LIBRARY_FILE): TARGET loads the shared library
# LIBRARY_FILE itself at its first use instead of linking it (a start that does not need it
# never pays for it and the libraries it pulls in). DEFINE (a macro of TARGET) is the name it
# loads it by, its soname; the Debian package holding it goes on the package's dependencies,
# which the linker can no longer show.
function(tolvarin_ondemand_library target define library)
  execute_process(COMMAND ${CMAKE_READELF} -d ${library} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE failed)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
  if(failed OR NOT found)
    message(FATAL_ERROR "no soname found in ${library}")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${CMAKE_MATCH_1}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  file(REAL_PATH ${library} real)
  execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET
                  RESULT_VARIABLE unowned)
  if(NOT unowned AND owner MATCHES "^([^:,]+)")
    set_property(GLOBAL APPEND PROPERTY TOLVARIN_ONDEMAND_PACKAGES ${CMAKE_MATCH_1})
  endif()
endfunction()
