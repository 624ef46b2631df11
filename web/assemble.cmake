# cmake -DTEMPLATE= -DSTYLE= -DSCRIPTS= -DMODULE= -DWASM= -DFFLATE_DIR= -DICONV_DIR= -DEXAMPLE=
#       -DOUT= -P assemble.cmake
#
# Makes the one HTML file of the page: the template with the style, the ZIP
# library, the code page tables, the converter's module and its WebAssembly, the
# example file and the page's scripts (SCRIPTS, a list, in order) put in place, so
# that it loads from file:// and from any host with nothing more to fetch.

file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
set(scripts "")
foreach(script_file ${SCRIPTS})
  file(READ ${script_file} script)
  string(APPEND scripts "${script}\n")
endforeach()
file(READ ${MODULE} module)
file(READ ${WASM} wasm HEX)
file(READ ${FFLATE_DIR}/umd/index.js fflate)
file(READ ${FFLATE_DIR}/LICENSE fflate_licence)
file(READ ${FFLATE_DIR}/package.json fflate_package)
string(JSON fflate_version GET "${fflate_package}" version)
file(READ ${ICONV_DIR}/encodings/sbcs-data-generated.js code_pages)
file(READ ${ICONV_DIR}/LICENSE iconv_licence)
file(READ ${ICONV_DIR}/package.json iconv_package)
string(JSON iconv_version GET "${iconv_package}" version)
file(READ ${EXAMPLE} example HEX)

# Inside a script element, "</script" would end it early.
foreach(code module fflate code_pages scripts)
  string(REPLACE "</script" "<\\/script" ${code} "${${code}}")
endforeach()
string(REPLACE "--" "- -" fflate_licence "${fflate_licence}")
string(REPLACE "--" "- -" iconv_licence "${iconv_licence}")

foreach(part STYLE SCRIPTS MODULE WASM FFLATE FFLATE_VERSION FFLATE_LICENCE CODE_PAGES ICONV_VERSION
     ICONV_LICENCE EXAMPLE)
  string(TOLOWER ${part} name)
  string(REPLACE "@${part}@" "${${name}}" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
