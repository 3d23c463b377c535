function [mask, entropy, reduction, quality, masks] = qualitative_search_merge(parts, results, varargin)
%QUALITATIVE_SEARCH_MERGE  Merge the results of a search in parts into those of one mexquendel call.
%
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_search_merge(PARTS, RESULTS)
%
%   PARTS is the cell array that qualitative_search_plan returned, RESULTS a
%   cell array (or struct array) of the results of qualitative_search_part,
%   one for every part, in any order. Returns exactly the five outputs of
%   the one mexquendel call that was planned, bit for bit; when the plan's
%   repo was 1, appends to REPORT.DAT in the current folder exactly the text
%   that call would append, with the same locking against other searches
%   writing the file at the same time (repo 2: the file is only created).
%   Reads no global: everything travels in the parts and results.
%
%   The results are checked before anything is merged or written, in this
%   order: each is whole and unchanged (its checksum), belongs to this
%   search and this plan, is given once, and none is missing. A bad one
%   ends the call with an error naming it:
%     qualitative_search_merge:usage           not called with two inputs
%     qualitative_search_merge:corruptPlan     PARTS is not the whole,
%                                              unchanged plan of one search
%     qualitative_search_merge:corruptResult   a result is not as its
%                                              evaluation returned it
%     qualitative_search_merge:otherSearch     a result of other data, mask,
%                                              MAXCOMP, settings or plan
%     qualitative_search_merge:duplicatePart   a part's result given twice
%     qualitative_search_merge:missingPart     a part's result missing
%   Warnings: qualitative_search_merge:cannotOpenReport, :cannotWriteReport,
%   :cannotCloseReport, as mexquendel's.
%
%   Example:
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%     CLASS = [x, [1; x(1:end-1)]];
%     MEMBERSHIP = ones(size(CLASS));
%     parts = qualitative_search_plan(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0, 3);
%     results = cell(size(parts));
%     for k = numel(parts):-1:1   % any order, any process
%       results{k} = qualitative_search_part(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0, parts{k});
%     end
%     [mask, H, U, Q, masks] = qualitative_search_merge(parts, results)
%     % the same as mexquendel(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0)
%
%   See also QUALITATIVE_SEARCH_PLAN, QUALITATIVE_SEARCH_PART, MEXQUENDEL.

if nargin ~= 2
  error('qualitative_search_merge:usage', 'qualitative_search_merge: call as qualitative_search_merge(PARTS, RESULTS)');
end
if isstruct(parts)
  parts = num2cell(parts);
end
if isstruct(results)
  results = num2cell(results);
end
if ~iscell(parts) || isempty(parts)
  error('qualitative_search_merge:corruptPlan', 'PARTS must be the cell array of parts that qualitative_search_plan returned');
end
if ~iscell(results)
  error('qualitative_search_merge:corruptResult', 'RESULTS must be a cell array of results of qualitative_search_part');
end
part_columns = cell(1, numel(parts));
for i = 1:numel(parts)
  part_columns{i} = part_column(parts{i}, 'qualitative_search_merge:corruptPlan', ...
                                sprintf('PARTS is not a whole, unchanged plan of one search (part %d)', i));
end
result_columns = cell(1, numel(results));
for i = 1:numel(results)
  result_columns{i} = result_column(results{i}, 'qualitative_search_merge:corruptResult', ...
                                    sprintf('Result %d is corrupted: it is not as the part''s evaluation returned it', i));
end
[mask, entropy, reduction, quality, masks] = ...
    mex_call('qualitative_search_parts', 3, vertcat(zeros(0, 1), part_columns{:}), cellfun(@numel, part_columns(:)), ...
               vertcat(zeros(0, 1), result_columns{:}), reshape(cellfun(@numel, result_columns), [], 1));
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
%!shared SAVED, ORIGIN, WORK, CLASS, MEMBERSHIP, MASK
%! SAVED = __saved_globals__();
%! ORIGIN = pwd();
%! WORK = tempname();
%! mkdir(WORK);
%! cd(WORK);
%! x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1 3 3 1 2]';
%! CLASS = [x, [1; x(1:end - 1)], mod(x .* (1:20)', 3)];
%! MEMBERSHIP = 0.5 + mod((1:20)' * [1 2 3], 7) / 14;
%! MASK = [-1 -1 -1; -1 -1 1];

%!function [outputs, report] = outputs_and_report(call, varargin)
%!  % The five outputs of CALL(VARARGIN{:}) and what it wrote to REPORT.DAT.
%!  if (exist("REPORT.DAT", "file"))
%!    delete("REPORT.DAT");
%!  endif
%!  outputs = cell(1, 5);
%!  [outputs{:}] = call(varargin{:});
%!  report = "";
%!  if (exist("REPORT.DAT", "file"))
%!    report = fileread("REPORT.DAT");
%!    delete("REPORT.DAT");
%!  endif
%!endfunction

%!function [outputs, report] = one_search(class, membership, mask, maxcomp)
%!  [outputs, report] = outputs_and_report(@mexquendel, class, membership, mask, maxcomp);
%!endfunction

%!function [outputs, report] = split_search(class, membership, mask, maxcomp, n, order)
%!  parts = qualitative_search_plan(class, membership, mask, maxcomp, n);
%!  results = cell(size(parts));
%!  for k = order(order <= numel(parts))
%!    results{k} = qualitative_search_part(class, membership, mask, maxcomp, parts{k});
%!  endfor
%!  [outputs, report] = outputs_and_report(@qualitative_search_merge, parts, results(order(order <= numel(parts))));
%!endfunction

%!test
%! % Every count of parts and a scrambled order give one search's outputs and report, bit for bit.
%! clear -global
%! global qualms repo meth_search miss_data
%! meth_search = 1; miss_data = 3;
%! for settings = [0 1; 1 1; 1 0; 0 2]'
%!   qualms = settings(1); repo = settings(2);
%!   [whole, whole_report] = one_search(CLASS, MEMBERSHIP, MASK, 0);
%!   for n = [1 2 4 7 100]
%!     [split, split_report] = split_search(CLASS, MEMBERSHIP, MASK, 0, n, [2:2:100, 99:-2:1]);
%!     assert(isequal(cellfun(@(v) typecast(v(:), "uint64"), split, "UniformOutput", false), ...
%!                    cellfun(@(v) typecast(v(:), "uint64"), whole, "UniformOutput", false)));
%!     assert(split_report, whole_report);
%!   endfor
%! endfor

%!test
%! % Each bad result is refused before REPORT.DAT is touched.
%! global repo
%! repo = 1;
%! parts = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 3);
%! results = cellfun(@(p) qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, p), parts, "UniformOutput", false);
%! other = qualitative_search_plan(CLASS + 1, MEMBERSHIP, MASK, 0, 3);
%! spoilt = results{2};
%! spoilt.measures(1) = 0.5;
%! cases = {{results{1}, results{2}}, "missingPart"
%!          {results{:}, results{3}}, "duplicatePart"
%!          {results{1}, qualitative_search_part(CLASS + 1, MEMBERSHIP, MASK, 0, other{2}), results{3}}, "otherSearch"
%!          {results{1}, spoilt, results{3}}, "corruptResult"
%!          {results{1}, rmfield(results{2}, "best"), results{3}}, "corruptResult"};
%! for c = 1:rows(cases)
%!   if (exist("REPORT.DAT", "file"))
%!     delete("REPORT.DAT");
%!   endif
%!   try
%!     qualitative_search_merge(parts, cases{c, 1});
%!     error("no error for %s", cases{c, 2});
%!   catch err
%!     assert(err.identifier, ["qualitative_search_merge:" cases{c, 2}]);
%!   end_try_catch
%!   assert(! exist("REPORT.DAT", "file"));
%! endfor

%!error id=qualitative_search_merge:usage qualitative_search_merge({})
%!error <PARTS must be the cell array of parts> qualitative_search_merge({}, {})
%!error <RESULTS must be a cell array> qualitative_search_merge({struct()}, 3)

%!test
%! cd(ORIGIN);
%! confirm_recursive_rmdir(false, "local");
%! rmdir(WORK, "s");
%! __saved_globals__(SAVED);

%!demo
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = mod((1:200)' * [1 3 7], 5);
%! mask = [-1 -1 -1; -1 -1 1];
%! parts = qualitative_search_plan(x, ones(size(x)), mask, 0, 4);
%! results = cellfun(@(p) qualitative_search_part(x, ones(size(x)), mask, 0, p), parts, "UniformOutput", false);
%! [best, H, U, Q] = qualitative_search_merge(parts, results(end:-1:1))
%! [best1, H1, U1, Q1, masks1] = mexquendel(x, ones(size(x)), mask, 0);
%! isequal({best, H, U, Q}, {best1, H1, U1, Q1})
