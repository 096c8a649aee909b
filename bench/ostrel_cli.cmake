# ostrel-backup with its manifest as users run it: per-file cost against the pace and a
# minimal client, growth with the job, unpaced rate against libKesh (which needs widgets,
# its set-up view); optionally side by side with another build.
if(ZELVO_GUI)
  add_executable(bench_ostrel_cli_jobs ${CMAKE_CURRENT_LIST_DIR}/ostrel_cli_jobs.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/kesh_export_job.h
                                       ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine_env.h)
  target_link_libraries(bench_ostrel_cli_jobs PRIVATE Kesh dvrsim_relay dvrsim_testing zelvo_testsupport
                                                      Qt6::Core)
  add_dependencies(bench_ostrel_cli_jobs ostrel-backup dvrsim zelvo-servers
                   bench_dvr_protocol_client)
  zelvo_warnings(bench_ostrel_cli_jobs)
endif()
