# Run after the Thrift compiler on the generated header (-Dheader=...): gives
# each enumeration the fixed underlying type int32_t. An enumeration field
# holds whatever 32-bit value a peer sends, also one without a name, and a
# plain enumeration holding a value outside its named range is undefined
# behaviour.
file(READ "${header}" text)
string(REPLACE "  enum type {" "  enum type : int32_t {" fixed "${text}")
if(fixed STREQUAL text)
  message(FATAL_ERROR "No enumeration found in ${header}")
endif()
file(WRITE "${header}" "${fixed}")
