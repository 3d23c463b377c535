function count = qualitative_search_save_plan(file, class, membership, maskcand, maxcomp, n, varargin)
%QUALITATIVE_SEARCH_SAVE_PLAN  Save a mask search split into parts, for the tasks of an array job.
%
%   COUNT = qualitative_search_save_plan(FILE, CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)
%
%   The first of three steps that run one search as an array job of a batch
%   scheduler, with the outputs and REPORT.DAT of one mexquendel call:
%     1. qualitative_search_save_plan(FILE, ...) plans the search in N parts
%        (qualitative_search_plan, which reads and checks mexquendel's
%        globals) and saves them with the data to FILE (MAT, -v7), where
%        every task can read it. COUNT is the number of parts, N or fewer
%        when there are fewer candidates: the array's size.
%     2. qualitative_search_run_part(FILE, K), one task for each K in
%        1:COUNT, evaluates part K with that task's own threads (global
%        search_threads) and saves its result beside FILE.
%     3. qualitative_search_merge_saved(FILE), once every task has ended,
%        returns the five outputs of mexquendel and appends the report to
%        REPORT.DAT in the current folder when the global repo was 1.
%   A task that failed or was killed leaves no result file (each is written
%   under a temporary name and then renamed), and step 3 names the parts
%   without one; run those tasks again. Saving a new plan to FILE removes the
%   results of an earlier plan of that name.
%
%   FILE is written under a temporary name in its folder, read back and
%   compared, and only then renamed: a full disk or any other failure to
%   write ends the call with qualitative_search_save_plan:cannotSave and its
%   reason, and leaves no FILE of this plan. Temporary files that an
%   earlier save of FILE or of its results left when it was killed are
%   removed.
%
%   Errors have identifiers qualitative_search_save_plan:<reason>: usage,
%   badFile, cannotSave; those of the planner and of mexquendel's checks
%   are theirs.
%
%   Example
%     % In Octave or MATLAB, once:
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     class = mod((1:60)' * [1 2 3], 4);
%     file = [tempname() '.mat'];
%     count = qualitative_search_save_plan(file, class, ones(60, 3), [-1 -2 -3; -4 -5 1], 3, 4);
%     % Each task k of the array (Slurm: k = SLURM_ARRAY_TASK_ID):
%     %   octave-cli --eval "qualitative_search_run_part('search.mat', k)"
%     for k = 1:count
%       qualitative_search_run_part(file, k);
%     end
%     % Once all have ended:
%     mask = qualitative_search_merge_saved(file)
%
%   See also QUALITATIVE_SEARCH_RUN_PART, QUALITATIVE_SEARCH_MERGE_SAVED,
%   QUALITATIVE_SEARCH_PARALLEL, MEXQUENDEL.

if nargin ~= 6
  error('qualitative_search_save_plan:usage', 'qualitative_search_save_plan: call as qualitative_search_save_plan(FILE, CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)');
end
file = from_string(file);
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
  error('qualitative_search_save_plan:badFile', 'qualitative_search_save_plan: FILE must be a file name');
end
parts = qualitative_search_plan(class, membership, maskcand, maxcomp, n);
count = numel(parts);
search = struct('class', class, 'membership', membership, 'maskcand', maskcand, 'maxcomp', maxcomp);
search.parts = parts;
% Results of an earlier plan saved under this name would not merge with this one.
for k = 1:max(count, earlier_count(file))
  result_file = qualitative_search_result_file(file, k);
  if exist(result_file, 'file')
    delete(result_file);
  end
end
% What a save of this plan or of its results left when it was stopped.
strays = stray_saves(file);
for i = 1:numel(strays)
  delete(strays{i});
end
save_verified(file, 'search', search, 'qualitative_search_save_plan');
end

function count = earlier_count(file)
count = 0;
if exist(file, 'file')
  try
    saved = load(file, 'search');
    count = numel(saved.search.parts);
  catch
    count = 0;
  end
end
end

%!function saved = __saved_globals__(saved)
%!  % The caller's globals, kept across the tests that clear them:
%!  % __saved_globals__() returns the name and value of each,
%!  % __saved_globals__(SAVED) clears every global and declares those again.
%!  if (nargin == 0)
%!    saved = struct("names", {who("global")}, "values", {{}});
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; saved.values{i} = %s;", saved.names{i}, saved.names{i}));
%!    endfor
%!  else
%!    clear -global
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; %s = saved.values{i};", saved.names{i}, saved.names{i}));
%!    endfor
%!  endif
%!endfunction
%!function __check_error__(call, id, pattern)
%!  % CALL ends with the identifier ID and a message that holds PATTERN.
%!  try
%!    call();
%!  catch err
%!    assert(err.identifier, id);
%!    assert(! isempty(strfind(err.message, pattern)), "message: %s", err.message);
%!    return;
%!  end_try_catch
%!  error("no error from %s", func2str(call));
%!endfunction
%!test
%! saved = __saved_globals__();
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 1; meth_search = 1; miss_data = -1;
%! class = mod((1:40)' * [1 2 3] + floor((1:40)' / 3), 4);
%! membership = 0.5 + mod((1:40)' * [1 1 1], 5) / 10;
%! maskcand = [-1 -2 -3; -4 -5 1];
%! folder = tempname();
%! mkdir(folder);
%! start = cd(folder);
%! unwind_protect
%!   [expected{1:5}] = mexquendel(class, membership, maskcand, 4);
%!   report = fileread("REPORT.DAT");
%!   delete("REPORT.DAT");
%!   file = fullfile(folder, "search.mat");
%!   count = qualitative_search_save_plan(file, class, membership, maskcand, 4, 3);
%!   assert(count, 3);
%!   % The tasks end in any order; the merge waits for the last.
%!   for k = [3 1]
%!     written{k} = qualitative_search_run_part(file, k);
%!   endfor
%!   assert(written{3}, fullfile(folder, "search.part3.mat"));
%!   __check_error__(@() qualitative_search_merge_saved(file), "qualitative_search_merge_saved:missingPart", "part 2 of 3");
%!   assert(exist("REPORT.DAT", "file"), 0);
%!   qualitative_search_run_part(file, "2");
%!   [merged{1:5}] = qualitative_search_merge_saved(file);
%!   assert(merged, expected);
%!   assert(fileread("REPORT.DAT"), report);
%!   % A new plan under the same name takes away the old results.
%!   assert(qualitative_search_save_plan(file, class, membership, maskcand, 3, 2), 2);
%!   assert(exist(written{3}, "file"), 0);
%!   __check_error__(@() qualitative_search_merge_saved(file), "qualitative_search_merge_saved:missingPart", "parts 1 and 2 of 2");
%! unwind_protect_cleanup
%!   cd(start);
%!   clear -global
%!   __saved_globals__(saved);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(folder, "s");
%! end_unwind_protect

%!error <call as> qualitative_search_save_plan("a.mat", 1, 2, 3, 4)
%!error <FILE must be a file name> qualitative_search_save_plan(3, 1, 2, 3, 4, 5)

%!demo
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! class = mod((1:60)' * [1 2 3], 4);
%! file = [tempname() ".mat"];
%! count = qualitative_search_save_plan(file, class, ones(60, 3), [-1 -2 -3; -4 -5 1], 3, 4);
%! for k = 1:count   % each k a task of the array job
%!   qualitative_search_run_part(file, k);
%! endfor
%! mask = qualitative_search_merge_saved(file)
%! % The saved plan and the parts' results, no longer needed.
%! delete(file);
%! delete(strrep(file, ".mat", ".part*.mat"));
