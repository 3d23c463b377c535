% A split search with netcellfun over a cluster of the parallel package's
% servers, which tests/cluster/cluster.sh starts in network namespaces of
% their own (CLUSTER_HOSTS, CLUSTER_NAMESPACES): the outputs and REPORT.DAT
% of one mexquendel call, and a server's worker killed mid-part fails the
% search with the parts named and nothing merged.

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
%! % Octave; that of the first server is killed while it computes.
%! saved = __saved_globals__();
%! conns = connect_cluster(1);
%! namespaces = strsplit(getenv("CLUSTER_NAMESPACES"));
%! unwind_protect
%!   cluster_killed_worker("netcellfun", ["--netns " namespaces{1}], "connections", conns, "server_path", server_path(), "threads", 1);
%! unwind_protect_cleanup
%!   % netcellfun closes the connections once a server fails.
%!   try
%!     sclose(conns);
%!   end_try_catch
%!   clear -global
%!   __saved_globals__(saved);
%! end_unwind_protect
