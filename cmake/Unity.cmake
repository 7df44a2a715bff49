# Unity builds: each target's sources are compiled in batches, one translation unit per batch, so the templates
# and the precompiled header are paid for once per batch instead of once per file. Off for quick edit-compile
# rounds on one file. scripts/unity-names.sh finds the file-local names that would meet in a batch.
option(TV_UNITY "Compile each target's sources in unity batches" ON)
set(TV_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
set(CMAKE_UNITY_BUILD ${TV_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TV_UNITY_BATCH})
# In a batch only the batch file counts as the main file: GCC then takes every class with a member of an
# anonymous-namespace type in the included sources for one defined in a header.
if(TV_UNITY)
  add_compile_options(-Wno-subobject-linkage)
endif()
