# The label "samples" marks the tests that read the sample folder, so that
# they can be run once more as on a machine without it:
#   VELMOR_SAMPLE_DIR=/nowhere ctest -L samples
# (scripts/test.sh does so on every run). A test reads the folder when its
# source, or a header of its own folder that the source includes, asks for it;
# every test of such a source's suites is labelled.

set(VELMOR_SAMPLE_MARKERS "sample_dir\\(|VELMOR_SKIP_WITHOUT_SAMPLES|VELMOR_SAMPLE_DIR")
# In a tcltest script: the harness's sample helpers and constraints.
set(VELMOR_SAMPLE_SCRIPT_MARKERS "sample_file|sample_dir|acr_real_|-constraints [^\n]*samples")

# True in <out> when <source> or a header beside it that it includes reads
# the sample folder.
function(velmor_reads_samples out source)
  file(READ "${source}" text)
  get_filename_component(folder "${source}" DIRECTORY)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" header "${include}")
    if(EXISTS "${folder}/${header}")
      file(READ "${folder}/${header}" header_text)
      string(APPEND text "${header_text}")
    endif()
  endforeach()
  if(text MATCHES "${VELMOR_SAMPLE_MARKERS}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# velmor_label_sample_tests(SOURCES <test sources> TESTS <ctest names>)
# velmor_label_sample_tests(SOURCES <test sources> DISCOVERED <target>)
# Labels the tests of the suites that read the sample folder: those listed at
# configure time directly, those that gtest_discover_tests finds for <target>
# when ctest reads its list (call this after gtest_discover_tests).
function(velmor_label_sample_tests)
  cmake_parse_arguments(arg "" "DISCOVERED" "SOURCES;TESTS" ${ARGN})
  set(suites "")
  foreach(source IN LISTS arg_SOURCES)
    velmor_reads_samples(reads "${source}")
    if(reads)
      file(STRINGS "${source}" lines REGEX "^(TEST|TEST_F|TEST_P)\\(")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+).*" "\\2" suite "${line}")
        list(APPEND suites "${suite}")
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    return()
  endif()
  # A test's name holds its suite after the prefix or the instantiation name.
  list(JOIN suites "|" alternatives)
  set(pattern "(^|[./])(${alternatives})[.]")
  if(arg_DISCOVERED)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${arg_DISCOVERED}_sample_labels.cmake")
    file(WRITE "${script}"
      "foreach(test IN LISTS ${arg_DISCOVERED}_TESTS)\n"
      "  if(test MATCHES \"${pattern}\")\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES LABELS samples)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  else()
    foreach(test IN LISTS arg_TESTS)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES LABELS samples)
      endif()
    endforeach()
  endif()
endfunction()

# Labels the ctest <test> that runs the script <script> when it reads the
# sample folder.
function(velmor_label_sample_script test script)
  file(READ "${script}" text)
  if(text MATCHES "${VELMOR_SAMPLE_SCRIPT_MARKERS}")
    set_tests_properties("${test}" PROPERTIES LABELS samples)
  endif()
endfunction()
