# Writes the profile that hosts find beside a module library: the one
# profile file as it is, or the several of a library of modules as one JSON
# array of them (host/Profile.h).
#
#   cmake -DOUTPUT=<library without extension>.profile -DPROFILES=<file>;... -P ProfileBeside.cmake
list(LENGTH PROFILES count)
if(count EQUAL 1)
  file(COPY_FILE ${PROFILES} ${OUTPUT})
  return()
endif()
set(text "[\n")
set(separator "")
foreach(file IN LISTS PROFILES)
  file(READ ${file} profile)
  string(STRIP "${profile}" profile)
  string(APPEND text "${separator}${profile}")
  set(separator ",\n")
endforeach()
file(WRITE ${OUTPUT} "${text}\n]\n")
