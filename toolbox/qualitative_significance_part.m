function surrogates = qualitative_significance_part(class, membership, maskcand, maxcomp, part)
%QUALITATIVE_SIGNIFICANCE_PART  Search one part of a significance test's surrogates, on any worker.
%
%   SURROGATES = qualitative_significance_part(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART)
%
%   Searches the surrogates PART.first to PART.first + PART.count - 1 of
%   the test that qualitative_significance(..., "engine", ENGINE) runs in
%   parts, and returns their best quality of every level (L x PART.count),
%   the columns of R.surrogates. PART is a struct that the test makes and
%   sends to a worker: n, surrogate, seed, first, count, and the settings
%   qualms and miss_data, so that the worker declares no global, and
%   optionally threads, the worker's search_threads for the call (absent or
%   empty: the worker's own setting). The columns are those
%   of one call of qualitative_significance, bit for bit, whichever worker
%   searches them. Nothing is written to REPORT.DAT.
%
%   Example: surrogates 3 and 4 of a test of 5.
%     x = mod((1:60)' * [1 3], 4);
%     part = struct('n', 5, 'surrogate', 'shuffle', 'seed', 1, 'first', 3, 'count', 2, ...
%                   'qualms', 1, 'miss_data', -1);
%     s = qualitative_significance_part(x, ones(size(x)), [-1 -1; -1 1], 0, part)
%
%   See also QUALITATIVE_SIGNIFICANCE.

if nargin ~= 5 || ~isstruct(part) || ~isscalar(part) || ...
   ~all(isfield(part, {'n', 'surrogate', 'seed', 'first', 'count', 'qualms', 'miss_data'}))
  error('qualitative_significance_part:usage', ...
        'qualitative_significance_part: call as qualitative_significance_part(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART) with a part of qualitative_significance');
end
kind = find(strcmp(part.surrogate, {'shuffle', 'shift'}));
if isempty(kind)
  kind = 0;  % the MEX file refuses it
end
names = {'qualms', 'repo', 'meth_search', 'miss_data'};
values = {part.qualms, 0, 1, part.miss_data};
if isfield(part, 'threads') && ~isempty(part.threads)
  names{end + 1} = 'search_threads';
  values{end + 1} = part.threads;
end
restore = set_globals(names, values); %#ok<NASGU>
surrogates = mex_call('qualitative_significance_search', class, membership, maskcand, maxcomp, part.n, kind, part.seed, [], ...
                               [part.first, part.count]);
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

%!test
%! % Parts give the columns of the whole test.
%! saved = __saved_globals__();
%! x = mod((1:60)' * [1 3], 4);
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! r = qualitative_significance(x, ones(size(x)), [-1 -1; -1 1], 0, 5, "seed", 1);
%! clear -global
%! part = struct("n", 5, "surrogate", "shuffle", "seed", 1, "first", 3, "count", 2, "qualms", 1, "miss_data", -1);
%! assert(qualitative_significance_part(x, ones(size(x)), [-1 -1; -1 1], 0, part), r.surrogates(:, 3:4));
%! assert(isempty(who("global")));
%! % The part's threads set search_threads for the call alone.
%! global search_threads
%! search_threads = 0;
%! for threads = {[], 1, 3}
%!   part.threads = threads{1};
%!   assert(qualitative_significance_part(x, ones(size(x)), [-1 -1; -1 1], 0, part), r.surrogates(:, 3:4));
%!   assert(who("global"), {"search_threads"});
%!   assert(search_threads, 0);
%! endfor
%! clear -global
%! __saved_globals__(saved);

%!error <call as> qualitative_significance_part(1, 1, 1, 1, struct())
%!error <PART must be> qualitative_significance_part([1 1; 2 1; 1 2; 2 2], ones(4, 2), [-1 1], 0, struct("n", 2, "surrogate", "shuffle", "seed", 1, "first", 2, "count", 2, "qualms", 1, "miss_data", -1))

%!demo
%! x = mod((1:60)' * [1 3], 4);
%! part = struct("n", 5, "surrogate", "shuffle", "seed", 1, "first", 3, "count", 2, "qualms", 1, "miss_data", -1);
%! s = qualitative_significance_part(x, ones(size(x)), [-1 -1; -1 1], 0, part)
