function [mask, entropy, reduction, quality, masks] = qualitative_search_merge_saved(file, varargin)
%QUALITATIVE_SEARCH_MERGE_SAVED  Merge the saved parts of a mask search: the last step of an array job.
%
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_search_merge_saved(FILE)
%
%   Once every task qualitative_search_run_part(FILE, K) has ended, loads
%   the plan that qualitative_search_save_plan saved to FILE and the result
%   of every part beside it, and merges them with qualitative_search_merge:
%   the five outputs of the one mexquendel call, and, when the global repo
%   was 1 at planning, the same bytes appended to REPORT.DAT in the current
%   folder. No global is read here.
%
%   When parts have no result file (their tasks failed, were killed or have
%   not run), the call ends with qualitative_search_merge_saved:missingPart
%   naming them and their files, before anything is merged or written; run
%   those tasks again. Temporary files that tasks killed while saving left
%   beside FILE are never merged; they are named in that error, or else in
%   the warning qualitative_search_merge_saved:strayFile. Results that do
%   not belong to the plan are refused by
%   qualitative_search_merge with its identifiers. Other errors have
%   identifiers qualitative_search_merge_saved:<reason>: usage, cannotLoad.
%
%   Example
%     % After the array job's tasks:
%     %   octave-cli --eval "mask = qualitative_search_merge_saved('search.mat')"
%     % See qualitative_search_save_plan for the three steps.
%
%   See also QUALITATIVE_SEARCH_SAVE_PLAN, QUALITATIVE_SEARCH_RUN_PART,
%   QUALITATIVE_SEARCH_MERGE.

if nargin ~= 1
  error('qualitative_search_merge_saved:usage', 'qualitative_search_merge_saved: call as qualitative_search_merge_saved(FILE)');
end
file = from_string(file);
[~, parts] = load_saved_search(file, 'qualitative_search_merge_saved');
count = numel(parts);
files = arrayfun(@(k) qualitative_search_result_file(file, k), 1:count, 'UniformOutput', false);
missing = find(~cellfun(@(f) exist(f, 'file') == 2, files));
% Temporary files of saves that were stopped: never merged, always named.
strays = stray_saves(file);
stray_text = '';
if ~isempty(strays)
  [~, names, extensions] = cellfun(@fileparts, strays, 'UniformOutput', false);
  stray_text = sprintf('; %s left by saves that were stopped, not merged: delete them', ...
                       strjoin(strcat(names, extensions), ', '));
end
if ~isempty(missing)
  [~, names, extensions] = cellfun(@fileparts, files(missing), 'UniformOutput', false);
  verb = 'have';
  if numel(missing) == 1
    which_parts = sprintf('part %d', missing);
    verb = 'has';
  else
    which_parts = ['parts ', strjoin(arrayfun(@(k) sprintf('%d', k), missing(1:end - 1), 'UniformOutput', false), ', '), ...
                   sprintf(' and %d', missing(end))];
  end
  error('qualitative_search_merge_saved:missingPart', ...
        'qualitative_search_merge_saved: %s of %d %s no result file (%s); run qualitative_search_run_part for them again%s', ...
        which_parts, count, verb, strjoin(strcat(names, extensions), ', '), stray_text);
end
if ~isempty(strays)
  warning('qualitative_search_merge_saved:strayFile', 'qualitative_search_merge_saved: every part has its result%s', stray_text);
end
results = cell(1, count);
for k = 1:count
  try
    loaded = load(files{k}, 'result');
    results{k} = loaded.result;
  catch err
    error('qualitative_search_merge_saved:cannotLoad', 'qualitative_search_merge_saved: cannot load the result of part %d, %s: %s', ...
          k, files{k}, err.message);
  end
end
[mask, entropy, reduction, quality, masks] = qualitative_search_merge(parts, results);
end

%!error <call as> qualitative_search_merge_saved()
%!error <cannot load the saved search> qualitative_search_merge_saved(tempname())

%!demo
%! % The last step of an array job, with one task not yet run: the merge
%! % names it; once it has run, the merge gives mexquendel's outputs.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! class = mod((1:60)' * [1 2 3], 4);
%! membership = ones(60, 3);
%! maskcand = [-1 -2 -3; -4 -5 1];
%! file = [tempname() ".mat"];
%! count = qualitative_search_save_plan(file, class, membership, maskcand, 3, 3);
%! qualitative_search_run_part(file, 1);
%! qualitative_search_run_part(file, 3);
%! try
%!   qualitative_search_merge_saved(file);
%! catch err
%!   disp(err.message)
%! end_try_catch
%! qualitative_search_run_part(file, 2);
%! mask = qualitative_search_merge_saved(file)
%! [expected{1:5}] = mexquendel(class, membership, maskcand, 3);
%! same_as_mexquendel = isequal(mask, expected{1})
%! % The saved plan and the parts' results, no longer needed.
%! delete(file);
%! delete(strrep(file, ".mat", ".part*.mat"));
