target_link_libraries(${target} PRIVATE orvex_sim_world)
