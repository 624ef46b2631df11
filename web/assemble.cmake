# cmake -DTEMPLATE= -DSTYLE= -DSCRIPT= -DCONVERSION= -DMODULE= -DFFLATE_DIR= -DEXAMPLE= -DOUT=
#       -P assemble.cmake
#
# Makes the one HTML file of the page: the template with the style, the ZIP
# writer, the converter's module (its WebAssembly inside) and the code that calls
# it, the example file and the page's script put in place, so that it loads from file:// and from any host
# with nothing more to fetch.

file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
file(READ ${CONVERSION} conversion)
file(READ ${MODULE} module)
file(READ ${FFLATE_DIR}/umd/index.js fflate)
file(READ ${FFLATE_DIR}/LICENSE fflate_licence)
file(READ ${FFLATE_DIR}/package.json fflate_package)
string(JSON fflate_version GET "${fflate_package}" version)
file(READ ${EXAMPLE} example HEX)

# Inside a script element, "</script" would end it early.
foreach(code module fflate conversion script)
  string(REPLACE "</script" "<\\/script" ${code} "${${code}}")
endforeach()
string(REPLACE "--" "- -" fflate_licence "${fflate_licence}")

foreach(part STYLE SCRIPT CONVERSION MODULE FFLATE FFLATE_VERSION FFLATE_LICENCE EXAMPLE)
  string(TOLOWER ${part} name)
  string(REPLACE "@${part}@" "${${name}}" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
