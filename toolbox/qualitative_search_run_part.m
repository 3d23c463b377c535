function result_file = qualitative_search_run_part(file, k, varargin)
%QUALITATIVE_SEARCH_RUN_PART  Evaluate one part of a saved mask search: one task of an array job.
%
%   RESULT_FILE = qualitative_search_run_part(FILE, K)
%
%   Loads the search that qualitative_search_save_plan saved to FILE,
%   evaluates its part K (a whole number from 1 to the parts' count, or its
%   text, as a scheduler's task number arrives) with qualitative_search_part
%   on this process's threads (the global search_threads; no other global is
%   read), and saves the result beside FILE: search.mat gives
%   search.part3.mat for part 3, RESULT_FILE. The result is written under a
%   temporary name in that folder, read back and compared, and only then
%   renamed, so that a task that fails, is killed or finds the disk full
%   leaves no result that could be merged: a failure to write ends the call
%   with qualitative_search_run_part:cannotSave and its reason. Running a
%   task again replaces its result and removes the temporary file that a
%   killed task of that part left.
%
%   Errors have identifiers qualitative_search_run_part:<reason>: usage,
%   cannotLoad, badPart, cannotSave; those of qualitative_search_part are
%   its own.
%
%   Example
%     % One task of a Slurm array job (sbatch --array=1-COUNT):
%     %   octave-cli --eval "qualitative_search_run_part('search.mat', getenv('SLURM_ARRAY_TASK_ID'))"
%     % See qualitative_search_save_plan for the three steps.
%
%   See also QUALITATIVE_SEARCH_SAVE_PLAN, QUALITATIVE_SEARCH_MERGE_SAVED.

if nargin ~= 2
  error('qualitative_search_run_part:usage', 'qualitative_search_run_part: call as qualitative_search_run_part(FILE, K)');
end
file = from_string(file);
search = load_saved_search(file, 'qualitative_search_run_part');
count = numel(search.parts);
k = from_string(k);
if ischar(k)
  k = str2double(k);
end
if ~isnumeric(k) || ~isreal(k) || ~isscalar(k) || ~(k >= 1 && k <= count) || k ~= fix(k)
  error('qualitative_search_run_part:badPart', 'qualitative_search_run_part: K must be a part number from 1 to %d', count);
end
k = double(k);
result = qualitative_search_part(search.class, search.membership, search.maskcand, search.maxcomp, search.parts{k});
result_file = qualitative_search_result_file(file, k);
% What an earlier task of this part left when it was killed while saving.
strays = stray_saves(file, k);
for i = 1:numel(strays)
  delete(strays{i});
end
save_verified(result_file, 'result', result, 'qualitative_search_run_part');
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
%!error <call as> qualitative_search_run_part("search.mat")
%!error <cannot load the saved search> qualitative_search_run_part(tempname(), 1)
%!test
%! saved = __saved_globals__();
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! file = [tempname() ".mat"];
%! unwind_protect
%!   count = qualitative_search_save_plan(file, mod((1:30)' * [1 2], 3), ones(30, 2), [-1 -2; -3 1], 2, 2);
%!   assert(count, 2);
%!   for k = {0, 3, 1.5, NaN, "x", [1 2]}
%!     __check_error__(@() qualitative_search_run_part(file, k{1}), "qualitative_search_run_part:badPart", "from 1 to 2");
%!   endfor
%! unwind_protect_cleanup
%!   clear -global
%!   __saved_globals__(saved);
%!   delete(file);
%! end_unwind_protect

%!demo
%! % The tasks of an array job, here one after another in this process: each
%! % writes the result of its part beside the saved plan.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! file = [tempname() ".mat"];
%! count = qualitative_search_save_plan(file, mod((1:60)' * [1 2 3], 4), ones(60, 3), [-1 -2 -3; -4 -5 1], 3, 3);
%! for k = 1:count
%!   result_file = qualitative_search_run_part(file, k)
%! endfor
%! % The saved plan and the parts' results, no longer needed.
%! delete(file);
%! delete(strrep(file, ".mat", ".part*.mat"));

%!test
%! % A plan named relative to the current folder; no temporary file is left.
%! saved = __saved_globals__();
%! global qualms repo meth_search miss_data
%! qualms = 0; repo = 0; meth_search = 1; miss_data = -1;
%! folder = tempname();
%! mkdir(folder);
%! start = cd(folder);
%! unwind_protect
%!   qualitative_search_save_plan("search", mod((1:30)' * [1 2], 3), ones(30, 2), [-1 -2; -3 1], 2, 2);
%!   assert(qualitative_search_run_part("search", 2), "search.part2.mat");
%!   files = dir(folder);
%!   assert(sort({files(! [files.isdir]).name}), {"search", "search.part2.mat"});
%! unwind_protect_cleanup
%!   cd(start);
%!   clear -global
%!   __saved_globals__(saved);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(folder, "s");
%! end_unwind_protect
