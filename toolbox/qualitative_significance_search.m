function varargout = qualitative_significance_search(varargin)
%QUALITATIVE_SIGNIFICANCE_SEARCH  The MEX file behind qualitative_significance.
%
%   [SURROGATES, NAMED, MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_significance_search(CLASS,
%       MEMBERSHIP, MASKCAND, MAXCOMP, N, KIND, SEED, NAMED_MASK, [])
%   [SURROGATES, NAMED] = qualitative_significance_search(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N, KIND,
%       SEED, NAMED_MASK, [FIRST COUNT])
%
%   Called by qualitative_significance; not meant to be called directly.
%   Runs the search of mexquendel on the data (MASK to MASKS, its outputs,
%   and its REPORT.DAT) and on the surrogates 1 to N, or FIRST to
%   FIRST + COUNT - 1 alone (no search of the data, no report): KIND 1
%   shuffles the output columns' rows, 2 shifts them, with the stream of
%   each surrogate taken from SEED and its number. SURROGATES (L x N, or
%   L x COUNT) holds the best quality of each level of every surrogate;
%   NAMED the quality of NAMED_MASK in the data (NaN when it is []).
%
%   Example: the best qualities of 5 shuffle surrogates.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = mod((1:50)' * [1 3], 4);
%     s = qualitative_significance_search(x, ones(size(x)), [-1 -1; -1 1], 0, 5, 1, 0, [], [1 5])
%
%   See also QUALITATIVE_SIGNIFICANCE.

error('qualitative_significance_search:notBuilt', ...
      'The MEX file qualitative_significance_search is not built: run build_mex in the toolbox folder, or build with CMake.');

%!test
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 0; repo = 0; meth_search = 1; miss_data = 0;
%! try
%!   result = qualitative_significance_search(7);
%! catch err
%! end_try_catch
%! clear -global
%! assert({err.identifier, regexprep(err.message, "^qualitative_significance_search: ", "")}, {"qualitative_significance:badCall", "qualitative_significance_search is called by qualitative_significance"});

%!demo
%! % The best quality of each level of 5 shuffle surrogates, one column each.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = mod((1:50)' * [1 3], 4);
%! s = qualitative_significance_search(x, ones(size(x)), [-1 -1; -1 1], 0, 5, 1, 0, [], [1 5])
