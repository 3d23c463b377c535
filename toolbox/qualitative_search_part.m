function result = qualitative_search_part(class, membership, maskcand, maxcomp, part, threads, varargin)
%QUALITATIVE_SEARCH_PART  Evaluate one part of a mask search split by qualitative_search_plan.
%
%   RESULT = qualitative_search_part(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART)
%   RESULT = qualitative_search_part(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART, THREADS)
%
%   Evaluates the candidate masks of PART, one of the parts that
%   qualitative_search_plan returned for the same CLASS, MEMBERSHIP,
%   MASKCAND and MAXCOMP, with the search code of mexquendel, on any
%   process or machine. The evaluation reads only the global
%   search_threads of the process it runs in (as mexquendel reads it: not
%   declared, empty or 0 means every CPU it may use); qualms, repo and
%   miss_data travel in PART. The data must be those planned: a part of
%   other data, another mask or another MAXCOMP is refused.
%
%   THREADS, when given and not empty, is the search_threads of the
%   evaluation: the global is set to it in the process for the call and
%   put back as it was after it, so that a worker evaluates with what its
%   caller asked whatever the process's own setting.
%
%   RESULT is a struct for qualitative_search_merge:
%     fingerprint, index, count, first, last   as in PART
%     best      (5 + max_complexity) x levels: for each level the part
%               meets, its level, the quality, entropy and uncertainty
%               reduction of the part's best mask of that level (the first
%               of the highest quality above 0), its candidate number (0:
%               no quality above 0), then its mask positions
%     measures  2 x C single: the entropy and quality of each of the C
%               candidates of the part when the plan asked for the report
%               (repo = 1); 2 x 0 otherwise
%     checksum  16 hexadecimal digits over all the above
%     threads   the most search threads that evaluated one of its levels
%               (fewer than search_threads where the memory or a small
%               level gives fewer their share)
%     search_threads  the global search_threads in the process as the
%               part was evaluated ([] where it was not declared)
%   The last two tell how the part ran; the merge does not read them.
%   Without the report its size does not grow with the data; with it, it
%   holds 8 bytes per candidate (the report holds 60 or more).
%
%   In Octave, Ctrl-C (and SIGTERM) stops the evaluation as it stops
%   mexquendel; nothing is returned.
%
%   Errors (identifiers): mexquendel's checks of the four inputs under
%   qualitative_search_part: (for instance qualitative_search_part:noOutputs),
%   search_threads' (qualitative_search_part:searchThreadsNotScalar,
%   :negativeSearchThreads), and
%     qualitative_search_part:usage         not five or six inputs, or more than one
%                                           output
%     qualitative_search_part:corruptPart   PART is not a whole, unchanged part
%     qualitative_search_part:otherSearch   the data, mask or MAXCOMP are not
%                                           those of the plan
%     qualitative_search_part:outOfMemory   the part needs more memory than the
%                                           process may obtain
%
%   With the parallel package, parcellfun(4, @(p) qualitative_search_part(
%   CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, p, 1), PARTS, 'UniformOutput', false)
%   evaluates the parts on 4 local processes of one thread each;
%   qualitative_search_parallel does it for you.
%
%   Example: the parts evaluated one by one, then merged.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = mod((1:200)' * [1 3 7], 5);
%     M = ones(size(x));
%     K = [-1 -1 -1; -1 -1 1];
%     parts = qualitative_search_plan(x, M, K, 0, 4);
%     results = cellfun(@(p) qualitative_search_part(x, M, K, 0, p), parts, 'UniformOutput', false);
%     [mask, H, U, Q, masks] = qualitative_search_merge(parts, results);
%
%   See also QUALITATIVE_SEARCH_PLAN, QUALITATIVE_SEARCH_MERGE, MEXQUENDEL.

if nargin < 5 || nargin > 6 || nargout > 1
  error('qualitative_search_part:usage', ...
        'qualitative_search_part: call as RESULT = qualitative_search_part(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART [, THREADS])');
end
column = part_column(part, 'qualitative_search_part:corruptPart', 'PART is not a whole, unchanged part of a plan');
if nargin == 6 && ~isempty(threads)
  restore = set_globals({'search_threads'}, {threads}); %#ok<NASGU> put back when the call ends
end
[column, used] = mex_call('qualitative_search_parts', 2, class, membership, maskcand, maxcomp, column);
result = result_from_column(column);
result.threads = used;
result.search_threads = global_value('search_threads');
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
%!shared SAVED, CLASS, MEMBERSHIP, MASK, PARTS
%! SAVED = __saved_globals__();
%! x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%! CLASS = [x, [1; x(1:end - 1)]];
%! MEMBERSHIP = ones(size(CLASS));
%! MASK = [-1 -1; -1 1];
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 1; meth_search = 1; miss_data = -1;
%! PARTS = qualitative_search_plan(CLASS, MEMBERSHIP, MASK, 0, 3);
%! clear -global

%!test
%! % Without any global: candidates 5 and 6 of level 2, their measures.
%! result = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{2});
%! assert({result.index, result.count, result.first, result.last}, {2, 3, 5, 6});
%! assert(size(result.best), [5 + 4, 1]);
%! assert(result.best(1), 2);
%! assert(class(result.measures), "single");
%! assert(size(result.measures), [2, 2]);
%! assert(result.fingerprint, PARTS{2}.fingerprint);

%!test
%! % The same result on one thread and on several.
%! global search_threads
%! search_threads = 1;
%! one = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3});
%! search_threads = 3;
%! three = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3});
%! clear -global
%! assert({one.search_threads, three.search_threads}, {1, 3});
%! assert(one.threads, 1);
%! how = {"threads", "search_threads"};
%! assert(isequal(rmfield(one, how), rmfield(three, how)));

%!test
%! % THREADS sets search_threads for the call alone, over the process's own
%! % setting or none; what the part ran with comes back in the result.
%! global search_threads
%! search_threads = 3;
%! given = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3}, 1);
%! assert({given.search_threads, given.threads, search_threads}, {1, 1, 3});
%! own = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3}, []);
%! assert(own.search_threads, 3);
%! clear -global
%! given = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3}, 2);
%! assert(given.search_threads, 2);
%! assert(given.threads >= 1 && given.threads <= 2);
%! assert(! any(strcmp(who("global"), "search_threads")));
%! assert(isempty(qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{3}).search_threads));
%! id = "";
%! try
%!   qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{1}, -1);
%! catch err
%!   id = err.identifier;
%! end_try_catch
%! assert(id, "qualitative_search_part:negativeSearchThreads");
%! assert(! any(strcmp(who("global"), "search_threads")));

%!test
%! % A part saved and loaded is the same part.
%! file = [tempname() ".mat"];
%! part = PARTS{1};
%! save("-v7", file, "part");
%! loaded = load(file);
%! delete(file);
%! assert(isequal(qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, loaded.part), ...
%!                qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, PARTS{1})));

%!error id=qualitative_search_part:usage qualitative_search_part(1, 1, -1, 0)
%!error <PART is not a whole, unchanged part of a plan> qualitative_search_part([1; 2], [1; 1], [-1 1], 0, struct())
%!test
%! clear -global
%! part = PARTS{1};
%! part.last = 7;
%! try
%!   result = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 0, part);
%! catch err
%! end_try_catch
%! assert({err.identifier, regexprep(err.message, "^qualitative_search_part: ", "")}, {"qualitative_search_part:corruptPart", "PART is not a whole, unchanged part of a plan"});
%!error id=qualitative_search_part:otherSearch
%! clear -global
%! result = qualitative_search_part(CLASS + 1, MEMBERSHIP, MASK, 0, PARTS{1});
%!error id=qualitative_search_part:otherSearch
%! clear -global
%! result = qualitative_search_part(CLASS, MEMBERSHIP, MASK, 2, PARTS{1});

%!test
%! __saved_globals__(SAVED);

%!demo
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = mod((1:200)' * [1 3 7], 5);
%! parts = qualitative_search_plan(x, ones(size(x)), [-1 -1 -1; -1 -1 1], 0, 2);
%! result = qualitative_search_part(x, ones(size(x)), [-1 -1 -1; -1 -1 1], 0, parts{1});
%! % The part's best of each level it meets: level, quality and candidate number.
%! disp(result.best([1 2 5], :))
