function cluster_check_split(engine, rows, maxcomp, counts, varargin)
% CLUSTER_CHECK_SPLIT  A split search gives the outputs and REPORT.DAT of one mexquendel call.
% cluster_check_split(ENGINE, ROWS, MAXCOMP, COUNTS, OPTION, VALUE, ...) runs,
% under both quality formulas, one mexquendel call on cluster_search_data(ROWS)
% and the same search with qualitative_search_parallel on ENGINE in each
% number of parts of COUNTS, and asserts that the five outputs are equal and
% that each appends the same bytes to REPORT.DAT, in a folder of its own.
  [class, membership, maskcand] = cluster_search_data(rows);
  in_new_folder(@() check_both_qualities(class, membership, maskcand, maxcomp, engine, counts, varargin));
endfunction

function check_both_qualities(class, membership, maskcand, maxcomp, engine, counts, options)
  global qualms repo meth_search miss_data search_progress
  for q = [0 1]
    qualms = q; repo = 1; meth_search = 1; miss_data = -1; search_progress = 0;
    [expected{1:5}] = mexquendel(class, membership, maskcand, maxcomp);
    report = fileread("REPORT.DAT");
    delete("REPORT.DAT");
    for n = counts
      [got{1:5}] = qualitative_search_parallel(class, membership, maskcand, maxcomp, engine, "parts", n, options{:});
      assert(got, expected);
      assert(fileread("REPORT.DAT"), report, sprintf("REPORT.DAT of %s in %d parts", engine, n));
      delete("REPORT.DAT");
    endfor
  endfor
endfunction
