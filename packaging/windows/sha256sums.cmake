# cmake -DOUTPUT=SHA256SUMS -DFILES=a;b -P sha256sums.cmake: the files' SHA-256 sums by name,
# in the form sha256sum -c reads, beside them.
set(text "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} sum)
  get_filename_component(name ${file} NAME)
  string(APPEND text "${sum}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
