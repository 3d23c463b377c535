function rows = qualitative_model_rows(class, mask, varargin)
%QUALITATIVE_MODEL_ROWS  The data row that each row of a brastow model comes from.
%
%   ROWS = qualitative_model_rows(CLASS, MASK)
%
%   ROWS(o) is the data row at the last row of MASK (the time of the
%   outputs) of the placement that gives row o of
%   [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, MASK): that placement
%   covers the data rows ROWS(o)-d+1 to ROWS(o), d = rows(MASK). The rows
%   follow brastow's dropping of placements that read a missing class, under
%   the same globals; memberships and sides do not change them.
%
%   brastow itself is asked: CLASS gets one more column, whose classes are
%   the row numbers (shifted when needed so that none equals the missing-
%   data class), with membership 1 and side 0, and MASK one more input, the
%   largest input number plus 1, reading that column at its last row. That
%   input's column of the model holds the rows.
%
%   Inputs
%     CLASS   m x n   the classes, as brastow takes them.
%     MASK    d x n   the mask, as brastow takes it.
%
%   Output
%     ROWS    r x 1   one data row for each of the r rows of brastow's
%                     model. With a miss_data strictly between -1 and 1,
%                     other than 0, brastow leaves its last rows unwritten;
%                     ROWS is 0 there.
%
%   Globals: those of brastow, miss_data and valida_dat, which must be
%   declared. Faults of MASK and of the globals are brastow's own.
%   Errors of this function have identifiers qualitative_model_rows:<reason>:
%   usage, badClass, badMask.
%
%   Example
%     global miss_data valida_dat
%     miss_data = -1; valida_dat = 1;
%     CLASS = [1 1; 2 1; -1 2; 1 2; 2 1];
%     rows = qualitative_model_rows(CLASS, [-1 0; -2 1])
%     % rows = [2; 5]: the placements over rows 2 and 3, and 3 and 4, read
%     % the missing class -1 of row 3 and are dropped.
%
%   See also BRASTOW, QUALITATIVE_FORECAST.

if nargin ~= 2
  error('qualitative_model_rows:usage', 'qualitative_model_rows: call as qualitative_model_rows(CLASS, MASK)');
end
if ~isa(class, 'double') || ~isreal(class) || issparse(class) || ~ismatrix(class)
  error('qualitative_model_rows:badClass', 'qualitative_model_rows: CLASS must be a real double matrix');
end
if ~isa(mask, 'double') || ~isreal(mask) || issparse(mask) || ~ismatrix(mask) || size(mask, 2) ~= size(class, 2)
  error('qualitative_model_rows:badMask', ...
        'qualitative_model_rows: MASK must be a real double matrix with as many columns as CLASS');
end

[m, n] = size(class);
codes = fix(mask);
inputs = -codes(codes < 0);
if isempty(inputs)
  % Without inputs brastow rejects the mask; let it say why.
  [~, ~, ~] = brastow(class, ones(m, n), zeros(m, n), mask);
end

% Row numbers that no comparison with the missing-data class can hit:
% brastow compares the truncated classes with the truncated miss_data.
miss_code = 0;
miss_data = global_value('miss_data');
if isnumeric(miss_data) && isscalar(miss_data) && isfinite(miss_data)
  miss_code = fix(double(miss_data));
end
offset = 0;
if miss_code >= 1 && miss_code <= m
  offset = miss_code;
end

helper = max(inputs) + 1;
depth = size(mask, 1);
helper_mask = zeros(depth, 1);
helper_mask(depth) = -helper;
[model, ~, ~] = brastow([class, (1:m)' + offset], ones(m, n + 1), zeros(m, n + 1), [mask, helper_mask]);
rows = model(:, helper);
rows(rows ~= 0) = rows(rows ~= 0) - offset;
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
%!function kept = reference_rows(class, mask, miss)
%!  % The dropping rule written out: a window is kept when no mask entry
%!  % reads the missing class (NaN counting as missing).
%!  depth = rows(mask);
%!  [r, c] = find(fix(mask) != 0);
%!  kept = zeros(0, 1);
%!  code = fix(miss);
%!  for w = 1:rows(class) - depth + 1
%!    seen = class(sub2ind(size(class), w + r - 1, c));
%!    if (miss == 0 || ! any(fix(seen) == code | isnan(seen)))
%!      kept(end + 1, 1) = w + depth - 1;
%!    endif
%!  endfor
%!endfunction

%!shared SAVED
%! SAVED = __saved_globals__();
%! clear -global

%!test
%! global miss_data valida_dat
%! valida_dat = 1;
%! class = [1 1; 2 1; -1 2; 1 2; 2 1; 3 3; 1 NaN; 2 2; 3 1; 3 3];
%! masks = {[-1 0; -2 1], [0 0; -1 1], [-1 1], [-2 0; 0 0; -1 1], [0 -1; -3 0; -2 1]};
%! % miss_data -1 and 3 drop windows (3 is also a row number), 0 drops none.
%! for miss = [-1, 3, 3.5, 0]
%!   miss_data = miss;
%!   for i = 1:numel(masks)
%!     [c, ~, ~] = brastow(class, ones(size(class)), zeros(size(class)), masks{i});
%!     rows = qualitative_model_rows(class, masks{i});
%!     assert(rows, reference_rows(class, masks{i}, miss), sprintf("miss_data %g, mask %d", miss, i));
%!     assert(numel(rows), size(c, 1));
%!   endfor
%! endfor
%! % Each row's classes are those of the data at its rows.
%! miss_data = -1;
%! rows = qualitative_model_rows(class, [-1 0; -2 1]);
%! [c, ~, ~] = brastow(class, ones(size(class)), zeros(size(class)), [-1 0; -2 1]);
%! assert(c, [class(rows - 1, 1), class(rows, :)]);
%! clear -global

%!test
%! % miss_data 0.5: brastow makes all windows but leaves as many last rows
%! % unwritten as it skips; ROWS is 0 there. No window at all: empty.
%! global miss_data valida_dat
%! valida_dat = 0;
%! miss_data = 0.5;
%! rows = qualitative_model_rows([1 1; 0 2; 1 1; 2 2], [-1 1]);
%! assert(rows, [1; 3; 4; 0]);
%! miss_data = -1;
%! assert(size(qualitative_model_rows(-ones(3, 2), [-1 1])), [0 1]);
%! clear -global

%!test
%! % Faults of the mask and the globals are brastow's.
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! class = ones(4, 2);
%! cases = {[0 1; -1 0], "brastow: ERROR: Outputs must only appear in last row of the MASK."
%!          [0 0; 0 1], "brastow: ERROR: The MASK must have inputs and outputs."
%!          [-1 0; -1 1], ["brastow: ERROR: La m" char(224) "scara te entrades repetides."]
%!          [-1 0; -3 1], "brastow: ERROR: The MASK inputs and outputs must be numbered from 1 without gaps."
%!          [-1 0; -2 0], "brastow: ERROR: The MASK must have inputs and outputs."
%!          -ones(5, 2), "brastow: ERROR: The MASK must not have more rows than the CLASS matrix."};
%! for i = 1:rows(cases)
%!   try
%!     qualitative_model_rows(class, cases{i, 1});
%!     error("case %d: no error", i);
%!   catch err
%!     assert(err.message, cases{i, 2});
%!   end_try_catch
%! endfor
%! clear -global
%! try
%!   qualitative_model_rows(class, [-1 1]);
%! catch err
%!   assert(err.message, "brastow: ERROR: The global variable MISS_DATA must be declared.");
%! end_try_catch

%!error id=qualitative_model_rows:usage qualitative_model_rows(1)
%!error id=qualitative_model_rows:badClass qualitative_model_rows(int8([1 1]), [-1 1])
%!error id=qualitative_model_rows:badClass qualitative_model_rows([true true], [-1 1])
%!error id=qualitative_model_rows:badMask qualitative_model_rows([1 1], [-1 0 1])
%!error id=qualitative_model_rows:badMask qualitative_model_rows([1 1], single([-1 1]))

%!test
%! % The globals of the session are back as they were.
%! __saved_globals__(SAVED);

%!demo
%! % Which days a model of yesterday's and today's temperature keeps.
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! temperature = [1; 2; 2; -1; 3; 2; 1];    % day 4 is missing
%! wind = [2; 2; 1; 1; 2; 3; 3];
%! mask = [-1 0; -2 1];                     % temperature yesterday, today -> wind today
%! [C, M, S] = brastow([temperature wind], ones(7, 2), zeros(7, 2), mask);
%! days = qualitative_model_rows([temperature wind], mask);
%! disp([days, C])
