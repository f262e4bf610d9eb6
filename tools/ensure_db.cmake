# Creates OUT with NEWDB only when no file is there yet.
if(NOT EXISTS "${OUT}")
  execute_process(COMMAND "${NEWDB}" "${OUT}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not create ${OUT}")
  endif()
endif()
