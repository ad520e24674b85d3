# The build's copy of the installation data into a program folder (tools/InstallProgramFolder.cmake)
# keeps the settings file and everything else the program or its user put there:
#   cmake -D SCRIPT=<InstallProgramFolder.cmake> -D WORK=<scratch folder> -P this
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/from/Readme.txt "made")
file(WRITE ${WORK}/from/Pictures/Rhythm.png "picture")
file(WRITE ${WORK}/from/tarnavelle.Ini "[Kernel]\nSampleRate=48000\n")
file(WRITE ${WORK}/to/tarnavelle.Ini "[Kernel]\nSampleRate=8000\n")
file(WRITE ${WORK}/to/Last.Guitar "chords")

function(expect name text)
  file(READ ${WORK}/to/${name} found)
  if(NOT found STREQUAL text)
    message(FATAL_ERROR "${name} holds \"${found}\", not \"${text}\"")
  endif()
endfunction()

function(copy_data only)
  execute_process(COMMAND ${CMAKE_COMMAND} -D FROM=${WORK}/from -D TO=${WORK}/to -D SETTINGS=tarnavelle.Ini
                          -D ONLY_SETTINGS=${only} -P ${SCRIPT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the copy failed: ${result}")
  endif()
endfunction()

copy_data(OFF)
expect(Readme.txt "made")
expect(Pictures/Rhythm.png "picture")
expect(tarnavelle.Ini "[Kernel]\nSampleRate=8000\n")
expect(Last.Guitar "chords")

# A folder without a settings file gets one at the next build; the rest is left as it is.
file(REMOVE ${WORK}/to/tarnavelle.Ini)
file(WRITE ${WORK}/to/Readme.txt "saved over")
copy_data(ON)
expect(tarnavelle.Ini "[Kernel]\nSampleRate=48000\n")
expect(Readme.txt "saved over")
file(REMOVE_RECURSE ${WORK})
