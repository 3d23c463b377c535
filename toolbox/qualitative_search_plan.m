function parts = qualitative_search_plan(class, membership, maskcand, maxcomp, n, varargin)
%QUALITATIVE_SEARCH_PLAN  Split a mask search into parts that run anywhere.
%
%   PARTS = qualitative_search_plan(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)
%
%   Cuts the search that mexquendel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP)
%   would run into N parts of about equal work (fewer when the search has
%   fewer than N candidate masks). Each part is a run of consecutive
%   candidates in the order the search evaluates them, within one level or
%   across levels. The work of a candidate is modelled from its windows,
%   its entries and the classes of its columns (whose product sizes the
%   table it reads), never timed: the same inputs give the same parts on
%   every machine. Evaluate every part with qualitative_search_part, on any
%   process or machine, in any order, and give all the results to
%   qualitative_search_merge: it returns exactly the five outputs of the one
%   mexquendel call and appends exactly the REPORT.DAT text that call would
%   append.
%
%   Reads the globals qualms, repo, meth_search and miss_data (and checks
%   search_threads and search_progress when declared), and checks them and
%   the four inputs in the order and with the messages of mexquendel; only
%   the level search (meth_search = 1) can be split. N is truncated toward
%   zero and must be from 1 to 1048576.
%
%   PARTS is a 1 x P cell array of structs, small values that any engine can
%   send or save (save -binary, save -v7), whose size does not grow with the
%   data. Each part holds everything the evaluation needs beyond the data,
%   so a worker declares no global:
%     fingerprint     16 hexadecimal digits: a hash of CLASS, MEMBERSHIP,
%                     MASKCAND, MAXCOMP and the settings below
%     index, count    part k of P
%     first, last     its first and last candidate, numbered as the report
%                     numbers them ("MASK #")
%     levels          the levels of its first and last candidate
%     qualms          the quality switch, truncated toward zero
%     report          0: no report, 1: REPORT.DAT written, 2: REPORT.DAT
%                     only created (from repo)
%     miss_data       the missing-data class
%     max_complexity  MAXCOMP as the search clamps it
%     mask_size       [M N] of MASKCAND
%     inputs, outputs the mask positions of the candidate inputs and outputs
%     checksum        16 hexadecimal digits over all the above
%   A search of more than 2^53 candidate masks cannot be split.
%
%   Errors (identifiers): those of mexquendel's checks under
%   qualitative_search_plan: (for instance
%   qualitative_search_plan:undeclaredGlobal), and
%     qualitative_search_plan:usage                 not five inputs, or more
%                                                   than one output
%     qualitative_search_plan:notLevelSearch        meth_search is not 1
%     qualitative_search_plan:partCountNotPositive  N is not 1 or more
%     qualitative_search_plan:tooManyParts          N is above 1048576
%     qualitative_search_plan:tooManyCandidates     more than 2^53 candidates
%
%   Example: a search in 3 parts, evaluated one after the other.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%     CLASS = [x, [1; x(1:end-1)]];
%     MEMBERSHIP = ones(size(CLASS));
%     parts = qualitative_search_plan(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0, 3);
%     results = cellfun(@(p) qualitative_search_part(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0, p), ...
%                       parts, 'UniformOutput', false);
%     [mask, H, U, Q, masks] = qualitative_search_merge(parts, results)
%
%   See also QUALITATIVE_SEARCH_PART, QUALITATIVE_SEARCH_MERGE, MEXQUENDEL.

if nargin ~= 5 || nargout > 1
  error('qualitative_search_plan:usage', ...
        'qualitative_search_plan: call as PARTS = qualitative_search_plan(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)');
end
columns = mex_call('qualitative_search_parts', 1, class, membership, maskcand, maxcomp, n);
parts = cell(1, size(columns, 2));
for j = 1:numel(parts)
  parts{j} = part_from_column(columns(:, j));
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
%!shared SAVED, CLASS, MEMBERSHIP, MASK
%! SAVED = __saved_globals__();
%! x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%! CLASS = [x, [1; x(1:end - 1)]];
%! MEMBERSHIP = ones(size(CLASS));
%! MASK = [-1 -1; -1 1];
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;

%!test
%! % 7 candidates in 3 parts of about equal modelled cost: a candidate of
%! % level 3 (a table of 27 x 3 cells) costs more than twice one of level 1
%! % (3 x 3), so the last part holds it alone.
%! parts = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 3);
%! assert(size(parts), [1, 3]);
%! assert(cellfun(@(p) p.index, parts), 1:3);
%! assert(cellfun(@(p) p.count, parts), [3 3 3]);
%! assert([cellfun(@(p) p.first, parts); cellfun(@(p) p.last, parts)], [1 5 7; 4 6 7]);
%! assert(parts{1}.levels, [1 2]);
%! assert(parts{3}.levels, [3 3]);
%! assert({parts{1}.inputs, parts{1}.outputs, parts{1}.mask_size}, {[1 2 3], 4, [2 2]});
%! assert(numel(unique(cellfun(@(p) p.fingerprint, parts, 'UniformOutput', false))), 1);

%!test
%! % No more parts than candidates; N is truncated.
%! assert(numel(qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 100)), 7);
%! assert(numel(qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 2, 5.9)), 3);

%!test
%! % Another membership, MAXCOMP or repo is another search.
%! one = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 1);
%! other = qualitative_search_plan(CLASS, [0.75; MEMBERSHIP(2:end, 1)] * [1 1], MASK, 0, 1);
%! assert(! strcmp(one{1}.fingerprint, other{1}.fingerprint));
%! global repo
%! repo = 1;
%! reported = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 1);
%! repo = 0;
%! assert(! strcmp(one{1}.fingerprint, reported{1}.fingerprint));
%! assert(reported{1}.report, 1);

%!test
%! % A part's size does not grow with the data.
%! small = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 2);
%! big = qualitative_search_plan(repmat(CLASS, 1000, 1), ones(16000, 2), MASK, 0, 2);
%! info = whos("small", "big");
%! assert(info(1).bytes, info(2).bytes);

%!error id=qualitative_search_plan:usage qualitative_search_plan(1, 1, -1, 0)
%!error <N must be a positive whole number> qualitative_search_plan([1 1; 2 2], [1 1; 1 1], [-1 1], 0, 0)
%!error <N must be a positive whole number> qualitative_search_plan([1 1; 2 2], [1 1; 1 1], [-1 1], 0, NaN)
%!error <No outputs selected> qualitative_search_plan([1 1; 2 2], [1 1; 1 1], [-1 -1], 0, 2)
%!error <Mask deeper than number of recordings> qualitative_search_plan([1 1], [1 1], [-1 1; -1 1], 0, 2)
%!test
%! clear -global
%! try
%!   plan = qualitative_search_plan([1 1; 2 2], [1 1; 1 1], [-1 1], 0, 2);
%! catch err
%! end_try_catch
%! assert({err.identifier, regexprep(err.message, "^qualitative_search_plan: ", "")}, {"qualitative_search_plan:undeclaredGlobal", "Falta declarar la variable global qualms"});
%!error id=qualitative_search_plan:notLevelSearch
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 0; repo = 0; meth_search = 2; miss_data = 0;
%! unwind_protect
%!   plan = qualitative_search_plan([1 1; 2 2], [1 1; 1 1], [-1 1], 0, 2);
%! unwind_protect_cleanup
%!   clear -global
%! end_unwind_protect

%!test
%! __saved_globals__(SAVED);

%!demo
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = mod((1:200)' * [1 3 7], 5);
%! parts = qualitative_search_plan(x, ones(size(x)), [-1 -1 -1; -1 -1 1], 0, 4);
%! printf("part %d of %d: candidates %d to %d (levels %d to %d)\n", ...
%!        [cellfun(@(p) p.index, parts); cellfun(@(p) p.count, parts); cellfun(@(p) p.first, parts); ...
%!         cellfun(@(p) p.last, parts); cellfun(@(p) p.levels(1), parts); cellfun(@(p) p.levels(2), parts)]);
