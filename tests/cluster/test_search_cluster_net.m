% A split search with netcellfun over a cluster of the parallel package's
% servers, which tests/cluster/cluster.sh starts in network namespaces of
% their own (CLUSTER_HOSTS, CLUSTER_NAMESPACES): the outputs and REPORT.DAT
% of one mexquendel call; a server's worker killed inside its part, or servers
% that cannot evaluate the parts, fail the search with the parts named and
% nothing merged.

%!function conns = connect_cluster(jobs)
%!  % Every server of the cluster, each evaluating JOBS parts at once.
%!  pkg load parallel
%!  hosts = strsplit(getenv("CLUSTER_HOSTS"));
%!  assert(numel(hosts) >= 2, "run through tests/cluster/cluster.sh, which sets CLUSTER_HOSTS");
%!  conns = pconnect(hosts, struct("use_tls", false));
%!  network_set(conns, "nlocaljobs", jobs);
%!endfunction

%!function folders = server_path()
%!  % The servers' copy of the MEX files where they cannot read the build.
%!  folders = strsplit(getenv("CLUSTER_SERVER_PATH"), ":");
%!endfunction

%!test
%! saved = __saved_globals__();
%! conns = connect_cluster(2);
%! unwind_protect
%!   % The servers' processes do not share this process's globals or path.
%!   cluster_check_split("netcellfun", 3000, 5, [2 3 9], "connections", conns, "server_path", server_path());
%!   cluster_check_split("netcellfun", 3000, 0, [4], "connections", conns, "server_path", server_path(), "threads", 2);
%! unwind_protect_cleanup
%!   sclose(conns);
%!   clear -global
%!   __saved_globals__(saved);
%! end_unwind_protect

%!test
%! % One process on each server evaluates a part in its connection's own
%! % Octave; the one inside part 1, on either server, is killed there.
%! saved = __saved_globals__();
%! conns = connect_cluster(1);
%! unwind_protect
%!   cluster_killed_worker("netcellfun", sprintf("--netns '%s'", getenv("CLUSTER_NAMESPACES")), "connections", conns, ...
%!                         "server_path", server_path(), "threads", 1);
%! unwind_protect_cleanup
%!   % netcellfun closes the connections once a server fails.
%!   try
%!     sclose(conns);
%!   end_try_catch
%!   clear -global
%!   __saved_globals__(saved);
%! end_unwind_protect

%!test
%! % Servers whose path lacks qualitative_search_part: each part fails on its
%! % server, and the error names them.
%! saved = __saved_globals__();
%! conns = connect_cluster(1);
%! folder = tempname();
%! mkdir(folder);
%! start = cd(folder);
%! unwind_protect
%!   global qualms repo meth_search miss_data
%!   qualms = 1; repo = 1; meth_search = 1; miss_data = -1;
%!   [class, membership, maskcand] = cluster_search_data(500);
%!   try
%!     qualitative_search_parallel(class, membership, maskcand, 4, "netcellfun", "connections", conns, ...
%!                                 "server_path", "", "parts", 3);
%!     error("the split search succeeded on servers without qualitative_search_part");
%!   catch failure
%!     assert(failure.identifier, "qualitative_search_parallel:partFailed", failure.message);
%!     assert(! isempty(strfind(failure.message, "parts 1 to 3 of 3 failed on netcellfun: ")), failure.message);
%!   end_try_catch
%!   assert(exist("REPORT.DAT", "file"), 0);
%! unwind_protect_cleanup
%!   cd(start);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(folder, "s");
%!   sclose(conns);
%!   clear -global
%!   __saved_globals__(saved);
%! end_unwind_protect
