# The two programs: one set of sources, the technological option on or off.
get_property(TELVIK_PROGRAM_LIBS GLOBAL PROPERTY TELVIK_PROGRAM_LIBS)
if(TARGET telvik_system_tech AND EXISTS ${CMAKE_SOURCE_DIR}/app/main.cpp)
  foreach(pair "T_Telvik;tech" "Telvik;oper")
    list(GET pair 0 prog)
    list(GET pair 1 ed)
    add_executable(${prog} ${CMAKE_SOURCE_DIR}/app/main.cpp)
    target_include_directories(${prog} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${prog} PRIVATE telvik_system_${ed} ${TELVIK_PROGRAM_LIBS})
  endforeach()
endif()

# ---- Identification (IDENT): version records of the two programs. ----
# The expected digest of libzorvex_math.so reaches both editions through
# telvik_expected_digest (ident/CMakeLists.txt), built after the library.
if(TARGET T_Telvik)
  telvik_version_record(T_Telvik FILE_VERSION "3.0.0" DESCRIPTION "TELVIK technological edition"
    INTERNAL_NAME "T_Telvik" PRODUCT_NAME "TELVIK")
endif()
if(TARGET Telvik)
  telvik_version_record(Telvik FILE_VERSION "3.0.0" DESCRIPTION "TELVIK operator edition"
    INTERNAL_NAME "Telvik" PRODUCT_NAME "TELVIK")
endif()
