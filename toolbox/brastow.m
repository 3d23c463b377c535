function varargout = brastow(varargin)
%BRASTOW  Input/output model of qualitative data seen through a mask.
%
%   [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, MASK)
%
%   Lays MASK over the data at every row where it fits: placement w covers
%   data rows w to w+d-1. Each placement gives one row of the model, each
%   non-zero entry of MASK one column: inputs 1, 2, ... first, then outputs
%   1, 2, ... Exactly four inputs and three outputs.
%
%   Inputs (m samples, n variables)
%     CLASS       m x n   class of each sample (row: time, oldest first;
%                         column: variable); truncated to whole numbers.
%     MEMBERSHIP  m x n   membership of each sample (0.5 to 1).
%     SIDE        m x n   side of each sample: -1 below the class center,
%                         0 at it, 1 above; truncated to whole numbers.
%     MASK        d x n   d <= m. 0: not used; -k: input number k; +k:
%                         output number k, in the last row only. Row 1 is
%                         the earliest time, row d the latest. Inputs and
%                         outputs are each numbered from 1 without gaps or
%                         repeats. The MASK output of mexquendel is such a
%                         mask.
%
%   Outputs (t non-zero MASK entries; r placements kept, m-d+1 without
%   missing data)
%     C   r x t   class model: the class read by each mask entry.
%     M   r x t   membership model: the memberships, unchanged.
%     S   r x t   side model: the sides, as whole numbers.
%
%   Globals (1 x 1 real doubles, declared with GLOBAL before the call)
%     miss_data   missing-data class, a whole number: a placement in which
%                 a mask entry reads a class equal to it is dropped. 0: no
%                 placement is dropped.
%     valida_dat  1: every membership must lie from 0.5 to 1 and every side
%                 be -1, 0 or 1, in every sample; 0: nothing is checked.
%
%   Errors (identifiers; the messages are in docs/errors.md)
%     brastow:wrongInputCount          not 4 inputs
%     brastow:wrongOutputCount         not 3 outputs
%     brastow:undeclaredGlobal         a global is not declared
%     brastow:globalNotRealDouble      a global is not a real double
%     brastow:globalNotScalar          a global is not 1 x 1
%     brastow:globalNotZeroOrOne       valida_dat is not 0 or 1
%     brastow:classNotRealDouble       CLASS is not a real double matrix
%     brastow:membershipNotRealDouble  MEMBERSHIP is not a real double matrix
%     brastow:incompatibleMembership   MEMBERSHIP and CLASS differ in size
%     brastow:sideNotRealDouble        SIDE is not a real double matrix
%     brastow:incompatibleSide         SIDE and CLASS differ in size
%     brastow:maskNotRealDouble        MASK is not a real double matrix
%     brastow:incompatibleMask         MASK and CLASS differ in columns
%     brastow:maskTooDeep              MASK has more rows than CLASS
%     brastow:outputsNotInLastRow      an output above the last MASK row
%     brastow:noInputsOrOutputs        MASK lacks inputs or outputs
%     brastow:repeatedMaskEntries      a MASK number appears twice
%     brastow:maskNumberingGaps        MASK numbers do not run from 1 on
%     brastow:invalidMembership        valida_dat 1: a membership not 0.5 to 1
%     brastow:invalidSide              valida_dat 1: a side not -1, 0 or 1
%     brastow:outOfMemory              the host has no memory left
%
%   Example: model with inputs x1(t-1), x1(t) and output x2(t).
%     global miss_data valida_dat
%     miss_data = -1; valida_dat = 1;
%     CLASS = [1 1; 2 1; 3 2; 1 2; 2 1];
%     MEMBERSHIP = ones(5, 2); SIDE = zeros(5, 2);
%     [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, [-1 0; -2 1])
%     % C = [1 2 1; 2 3 2; 3 1 2; 1 2 1]: row w is
%     % [CLASS(w,1) CLASS(w+1,1) CLASS(w+1,2)].
%
%   See also QUALITATIVE_MODEL_ROWS, QUALITATIVE_FORECAST, MEXQUENDEL, REGENERATE, BUILD_MEX.

error('brastow:notBuilt', ...
      'The MEX file brastow is not built: run build_mex in the toolbox folder, or build with CMake.');

% Host-level tests of brastow: the model of the worked mask, dropping of
% windows with missing classes, conversions, the check of the triples, and
% every fault message in the order of the checks.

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
%!function [msg, id] = __plugin_error__(plugin, names, values, nout, args)
%!  % The message (after "PLUGIN: "; "(no error)" without one) and identifier
%!  % with which PLUGIN called with ARGS and NOUT outputs ends, every global
%!  % cleared before and after and each NAMES{i} declared with VALUES{i}
%!  % ({} leaves it undeclared).
%!  clear -global
%!  for i = 1:numel(names)
%!    if (! iscell(values{i}))
%!      eval(sprintf("global %s; %s = values{i};", names{i}, names{i}));
%!    endif
%!  endfor
%!  msg = "(no error)";
%!  id = "";
%!  try
%!    if (nout == 0)
%!      feval(plugin, args{:});
%!    else
%!      out = cell(1, nout);
%!      [out{:}] = feval(plugin, args{:});
%!    endif
%!  catch err
%!    msg = err.message;
%!    id = err.identifier;
%!    prefix = [plugin ": "];
%!    if (strncmp(msg, prefix, numel(prefix)))
%!      msg = msg(numel(prefix) + 1:end);
%!    endif
%!  end_try_catch
%!  clear -global
%!endfunction
%!shared X, MEMB, SIDE, w, SAVED
%! % The caller's globals, put back by the last test.
%! SAVED = __saved_globals__();
%! X = [1 6; 2 7; 3 8; 4 9; 5 10];     % 5 samples of 2 variables
%! MEMB = 0.5 + reshape(1:10, 5, 2) / 20;
%! SIDE = [-1 1; 0 0; 1 -1; -1 1; 0 0];
%! w = (1:4)';                         % the windows of a mask of depth 2

%!function use_globals(miss, valida)
%!  clear -global
%!  global miss_data valida_dat
%!  miss_data = miss;
%!  valida_dat = valida;
%!endfunction

%!test
%! % Row w of the model: variable 1 at rows w and w + 1, variable 2 at w + 1.
%! use_globals(-1, 1);
%! [c, m, s] = brastow(X, MEMB, SIDE, [-1 0; -2 1]);
%! assert(c, [X(w, 1), X(w + 1, 1), X(w + 1, 2)]);
%! assert(m, [MEMB(w, 1), MEMB(w + 1, 1), MEMB(w + 1, 2)]);
%! assert(s, [SIDE(w, 1), SIDE(w + 1, 1), SIDE(w + 1, 2)]);
%! % Inputs come in the order of their numbers.
%! [c, m, s] = brastow(X, MEMB, SIDE, [-2 0; -1 1]);
%! assert(c, [X(w + 1, 1), X(w, 1), X(w + 1, 2)]);
%! assert(m, [MEMB(w + 1, 1), MEMB(w, 1), MEMB(w + 1, 2)]);
%! % A mask as deep as the data fits once; outputs follow the inputs.
%! [c, m, s] = brastow(X, MEMB, SIDE, [0 -1; 0 0; 0 0; 0 0; 2 1]);
%! assert(c, [X(1, 2), X(5, 2), X(5, 1)]);
%! clear -global

%!test
%! % Windows whose model samples hold the missing class are dropped.
%! use_globals(-1, 1);
%! class = X;
%! class(3, 1) = -1;
%! [c, m, s] = brastow(class, MEMB, SIDE, [-1 0; -2 1]);
%! kept = [1; 4];
%! assert(c, [class(kept, 1), class(kept + 1, 1), class(kept + 1, 2)]);
%! assert(m, [MEMB(kept, 1), MEMB(kept + 1, 1), MEMB(kept + 1, 2)]);
%! assert(s, [SIDE(kept, 1), SIDE(kept + 1, 1), SIDE(kept + 1, 2)]);
%! % Only the samples under mask entries count: this mask reads row 3 in window 2 only.
%! [c, m, s] = brastow(class, MEMB, SIDE, [0 0; -1 1]);
%! assert(c, class([1 3 4] + 1, :));
%! % NaN is a missing class too; with every window touched the model is empty.
%! class(:, 2) = NaN;
%! [c, m, s] = brastow(class, MEMB, SIDE, [-1 0; -2 1]);
%! assert({size(c), size(m), size(s)}, {[0 3], [0 3], [0 3]});
%! % With miss_data 0 nothing is dropped, and NaN shows as class 0.
%! use_globals(0, 1);
%! [c, m, s] = brastow(class, MEMB, SIDE, [0 0; -1 1]);
%! assert(c, [class(w + 1, 1), zeros(4, 1)]);
%! clear -global

%!test
%! % miss_data 0.5 has the code 0: all 4 rows are made, windows 2 and 3
%! % (which read the class 0) are skipped and the last two rows stay 0.
%! use_globals(0.5, 1);
%! class = X;
%! class(3, 1) = 0;
%! [c, m, s] = brastow(class, MEMB, SIDE, [-1 0; -2 1]);
%! kept = [1; 4];
%! assert(c, [class(kept, 1), class(kept + 1, 1), class(kept + 1, 2); zeros(2, 3)]);
%! assert(m, [MEMB(kept, 1), MEMB(kept + 1, 1), MEMB(kept + 1, 2); zeros(2, 3)]);
%! clear -global

%!test
%! % Classes and sides are truncated toward zero; memberships keep every bit.
%! use_globals(-5, 0);
%! memb = [0.2; 0.7 + eps];
%! [c, m, s] = brastow([2.7 -1.9; 2.7 -1.9], [memb memb], [-0.5 1.9; -0.5 1.9], [-1 1]);
%! assert(c, [2 -1; 2 -1]);
%! assert(s, [0 1; 0 1]);
%! assert(m, [memb memb]);
%! % valida_dat 0 (and 0.9) copies a membership of 0.2 and a side of 5 unchecked.
%! use_globals(-1, 0.9);
%! [c, m, s] = brastow([1 1; 1 1], [0.2 1; 1 1], [5 0; 0 0], [-1 1]);
%! assert([m(1, 1), s(1, 1)], [0.2, 5]);
%! % A side of NaN is 0, and -1.9 is -1; both pass the check.
%! use_globals(-5, 1);
%! [c, m, s] = brastow([1 1], [1 1], [NaN -1.9], [-1 1]);
%! assert(s, [0 -1]);
%! clear -global

%!test
%! no = {};  % an undeclared global
%! mask = [-1 0; -2 1];
%! bad_memb = MEMB;
%! bad_memb(1, 2) = 0.49;   % in row 1, which no model column of [0 0; -1 1] reads
%! cases = {
%!   "brastow:wrongInputCount", "ERROR: BRASTOW requires four input arguments.",  -1, 1, 3, {X, MEMB, SIDE}
%!   "brastow:wrongInputCount", "ERROR: BRASTOW requires four input arguments.",  -1, 1, 3, {X, MEMB, SIDE, mask, mask}
%!   "brastow:wrongOutputCount", "ERROR: BRASTOW requires three output arguments.", -1, 1, 0, {X, MEMB, SIDE, mask}
%!   "brastow:wrongOutputCount", "ERROR: BRASTOW requires three output arguments.", -1, 1, 2, {X, MEMB, SIDE, mask}
%!   "brastow:undeclaredGlobal", "ERROR: The global variable MISS_DATA must be declared.", no, no, 3, {1, 2, 3, 4}
%!   "brastow:globalNotRealDouble", "ERROR: The global variable MISS_DATA must be real double.", "a", 1, 3, {X, MEMB, SIDE, mask}
%!   "brastow:globalNotScalar", "ERROR: The global variable MISS_DATA  must be integer or real.", [], 1, 3, {X, MEMB, SIDE, mask}
%!   "brastow:globalNotScalar", "ERROR: The global variable MISS_DATA  must be integer or real.", [-1; -1], 1, 3, {X, MEMB, SIDE, mask}
%!   "brastow:undeclaredGlobal", "ERROR: The global variable VALIDA_DAT must be declared.", -1, no, 3, {1, 2, 3, 4}
%!   "brastow:globalNotRealDouble", "ERROR: The global variable VALIDA_DAT must be real double.", -1, single(1), 3, {X, MEMB, SIDE, mask}
%!   "brastow:globalNotScalar", "ERROR: The global variable VALIDA_DAT must be an integer.", -1, [], 3, {X, MEMB, SIDE, mask}
%!   "brastow:globalNotZeroOrOne", "ERROR: The global variable VALIDA_DAT must be 0 or 1.", -1, 2, 3, {X, MEMB, SIDE, mask}
%!   "brastow:globalNotZeroOrOne", "ERROR: The global variable VALIDA_DAT must be 0 or 1.", -1, -1, 3, {X, MEMB, SIDE, mask}
%!   "brastow:classNotRealDouble", "ERROR: The CLASS matrix must be real double.",    -1, 1, 3, {int16(X), MEMB, SIDE, mask}
%!   "brastow:membershipNotRealDouble", "ERROR: The MEMBERSHIP matrix must be real double.", -1, 1, 3, {X, single(MEMB), SIDE, mask}
%!   "brastow:incompatibleMembership", "ERROR: The CLASS and MEMBERSHIP matrices have incompatible dimensions.", -1, 1, 3, {X, MEMB', SIDE, mask}
%!   "brastow:sideNotRealDouble", "ERROR: The SIDE matrix must be real double.",     -1, 1, 3, {X, MEMB, SIDE != 0, mask}
%!   "brastow:incompatibleSide", "ERROR: The CLASS and SIDE matrices have incompatible dimensions.", -1, 1, 3, {X, MEMB, SIDE(1:4, :), mask}
%!   "brastow:maskNotRealDouble", "ERROR: The MASK must be real double.",            -1, 1, 3, {X, MEMB, SIDE, sparse(mask)}
%!   "brastow:incompatibleMask", "ERROR: The MASK and CLASS matrices must have the same number of columns.", -1, 1, 3, {X, MEMB, SIDE, [-1 0 0; -2 1 0]}
%!   "brastow:incompatibleMask", "ERROR: The MASK and CLASS matrices must have the same number of columns.", -1, 1, 3, {X, MEMB, SIDE, -ones(6, 3)}
%!   "brastow:maskTooDeep", "ERROR: The MASK must not have more rows than the CLASS matrix.", -1, 1, 3, {X, MEMB, SIDE, [zeros(5, 2); -1 1]}
%!   "brastow:outputsNotInLastRow", "ERROR: Outputs must only appear in last row of the MASK.", -1, 1, 3, {X, MEMB, SIDE, [0 1; -1 0]}
%!   "brastow:outputsNotInLastRow", "ERROR: Outputs must only appear in last row of the MASK.", -1, 1, 3, {X, MEMB, SIDE, [1 0; -1 1]}
%!   "brastow:noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {X, MEMB, SIDE, zeros(2, 2)}
%!   "brastow:noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {X, MEMB, SIDE, [-1 0; -2 0]}
%!   "brastow:noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {zeros(0, 2), zeros(0, 2), zeros(0, 2), zeros(0, 2)}
%!   "brastow:repeatedMaskEntries", ["ERROR: La m" char(224) "scara te entrades repetides."], -1, 1, 3, {X, MEMB, SIDE, [-1 0; -1 1]}
%!   "brastow:repeatedMaskEntries", ["ERROR: La m" char(224) "scara te entrades repetides."], -1, 1, 3, {X, MEMB, SIDE, [-1.5 0; -1 1]}
%!   "brastow:maskNumberingGaps", "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps.", -1, 1, 3, {X, MEMB, SIDE, [-1 0; -3 1]}
%!   "brastow:maskNumberingGaps", "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps.", -1, 1, 3, {X, MEMB, SIDE, [-1 0; -2 2]}
%!   "brastow:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values.", -1, 1, 3, {X, bad_memb, SIDE, [0 0; -1 1]}
%!   "brastow:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values.", -1, 1.5, 3, {X, bad_memb, SIDE, [0 0; -1 1]}
%!   "brastow:invalidSide", "ERROR: The SIDE matrix has invalid values.",      -1, 1, 3, {X, MEMB, [SIDE(1:4, :); 0 2], mask}
%! };
%! for i = 1:rows(cases)
%!   [expected_id, expected, miss, valida, nout, args] = cases{i, :};
%!   [msg, id] = __plugin_error__("brastow", {"miss_data", "valida_dat"}, {miss, valida}, nout, args);
%!   assert(strcmp(msg, expected) && strcmp(id, expected_id), 'case %d: %s <%s> instead of %s <%s>', i, id, msg, expected_id, expected);
%! endfor

%!error <^brastow: ERROR: BRASTOW requires four input arguments\.$> brastow(1, 1, 0)
%!error id=brastow:wrongInputCount brastow(1, 1, 0)
%!error <^brastow: ERROR: BRASTOW requires three output arguments\.$> c = brastow(1, 1, 0, [-1 1])
%!error id=brastow:wrongOutputCount c = brastow(1, 1, 0, [-1 1])

%!test
%! % The caller's globals are back as they were.
%! __saved_globals__(SAVED);

%!demo
%! % Inputs x1(t-1), x1(t) and output x2(t); the missing class -1 at row 3
%! % drops the two placements that read it.
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! CLASS = [1 1; 2 1; -1 2; 1 2; 2 1; 3 2];
%! MEMBERSHIP = [1 1; 0.8 1; 1 0.9; 0.6 1; 1 1; 0.7 0.75];
%! SIDE = [0 0; 1 0; 0 -1; -1 0; 0 0; 1 1];
%! [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, [-1 0; -2 1])
%! rows = qualitative_model_rows(CLASS, [-1 0; -2 1])
