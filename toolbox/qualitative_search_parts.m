function varargout = qualitative_search_parts(varargin)
%QUALITATIVE_SEARCH_PARTS  The MEX file behind a search in parts.
%
%   COLUMNS = qualitative_search_parts(1, CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)
%   COLUMN = qualitative_search_parts(2, CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, PART_COLUMN)
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_search_parts(3, PART_VALUES,
%       PART_LENGTHS, RESULT_VALUES, RESULT_LENGTHS)
%
%   Called by qualitative_search_plan (operation 1), qualitative_search_part
%   (2) and qualitative_search_merge (3) with the columns of doubles that
%   they exchange, each ending with its checksum; not meant to be called
%   directly. It runs the same search code as mexquendel.
%
%   Example: the columns of a plan in 2 parts, one column each.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = mod((1:50)' * [1 3], 4);
%     columns = qualitative_search_parts(1, x, ones(size(x)), [-1 -1; -1 1], 0, 2);
%     size(columns, 2)
%
%   See also QUALITATIVE_SEARCH_PLAN, QUALITATIVE_SEARCH_PART, QUALITATIVE_SEARCH_MERGE.

error('qualitative_search_parts:notBuilt', ...
      'The MEX file qualitative_search_parts is not built: run build_mex in the toolbox folder, or build with CMake.');

%!error <called by the qualitative_search_\* functions> qualitative_search_parts (7)

%!demo
%! % The columns that qualitative_search_plan turns into parts.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = mod((1:50)' * [1 3], 4);
%! columns = qualitative_search_parts(1, x, ones(size(x)), [-1 -1; -1 1], 0, 2);
%! size(columns)
