# Copies the installation data into the program folder:
#   cmake -D FROM=<installation data> -D TO=<program folder> -D SETTINGS=<name> [-D ONLY_SETTINGS=ON] -P this
# The settings file goes there only where none is: the program's own is never replaced.
# With ONLY_SETTINGS nothing else is copied.
file(GLOB_RECURSE names RELATIVE ${FROM} ${FROM}/*)
foreach(name IN LISTS names)
  if(name STREQUAL SETTINGS)
    if(NOT EXISTS ${TO}/${name} AND NOT IS_SYMLINK ${TO}/${name})
      file(COPY_FILE ${FROM}/${name} ${TO}/${name})
    endif()
  elseif(NOT ONLY_SETTINGS)
    get_filename_component(folder ${TO}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${FROM}/${name} ${TO}/${name})
  endif()
endforeach()
