% Host-level tests of brastow: the model of the worked mask, dropping of
% windows with missing classes, conversions, the check of the triples, and
% every fault message in the order of the checks.

%!shared X, MEMB, SIDE, w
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
%!   "ERROR: BRASTOW requires four input arguments.",  -1, 1, 3, {X, MEMB, SIDE}
%!   "ERROR: BRASTOW requires four input arguments.",  -1, 1, 3, {X, MEMB, SIDE, mask, mask}
%!   "ERROR: BRASTOW requires three output arguments.", -1, 1, 0, {X, MEMB, SIDE, mask}
%!   "ERROR: BRASTOW requires three output arguments.", -1, 1, 2, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable MISS_DATA must be declared.", no, no, 3, {1, 2, 3, 4}
%!   "ERROR: The global variable MISS_DATA must be real double.", "a", 1, 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable MISS_DATA  must be integer or real.", [], 1, 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable MISS_DATA  must be integer or real.", [-1; -1], 1, 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable VALIDA_DAT must be declared.", -1, no, 3, {1, 2, 3, 4}
%!   "ERROR: The global variable VALIDA_DAT must be real double.", -1, single(1), 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable VALIDA_DAT must be an integer.", -1, [], 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable VALIDA_DAT must be 0 or 1.", -1, 2, 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The global variable VALIDA_DAT must be 0 or 1.", -1, -1, 3, {X, MEMB, SIDE, mask}
%!   "ERROR: The CLASS matrix must be real double.",    -1, 1, 3, {int16(X), MEMB, SIDE, mask}
%!   "ERROR: The MEMBERSHIP matrix must be real double.", -1, 1, 3, {X, single(MEMB), SIDE, mask}
%!   "ERROR: The CLASS and MEMBERSHIP matrices have incompatible dimensions.", -1, 1, 3, {X, MEMB', SIDE, mask}
%!   "ERROR: The SIDE matrix must be real double.",     -1, 1, 3, {X, MEMB, SIDE != 0, mask}
%!   "ERROR: The CLASS and SIDE matrices have incompatible dimensions.", -1, 1, 3, {X, MEMB, SIDE(1:4, :), mask}
%!   "ERROR: The MASK must be real double.",            -1, 1, 3, {X, MEMB, SIDE, sparse(mask)}
%!   "ERROR: The MASK and CLASS matrices must have the same number of columns.", -1, 1, 3, {X, MEMB, SIDE, [-1 0 0; -2 1 0]}
%!   "ERROR: The MASK and CLASS matrices must have the same number of columns.", -1, 1, 3, {X, MEMB, SIDE, -ones(6, 3)}
%!   "ERROR: The MASK must not have more rows than the CLASS matrix.", -1, 1, 3, {X, MEMB, SIDE, [zeros(5, 2); -1 1]}
%!   "ERROR: Outputs must only appear in last row of the MASK.", -1, 1, 3, {X, MEMB, SIDE, [0 1; -1 0]}
%!   "ERROR: Outputs must only appear in last row of the MASK.", -1, 1, 3, {X, MEMB, SIDE, [1 0; -1 1]}
%!   "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {X, MEMB, SIDE, zeros(2, 2)}
%!   "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {X, MEMB, SIDE, [-1 0; -2 0]}
%!   "ERROR: The MASK must have inputs and outputs.",   -1, 1, 3, {zeros(0, 2), zeros(0, 2), zeros(0, 2), zeros(0, 2)}
%!   ["ERROR: La m" char(224) "scara te entrades repetides."], -1, 1, 3, {X, MEMB, SIDE, [-1 0; -1 1]}
%!   ["ERROR: La m" char(224) "scara te entrades repetides."], -1, 1, 3, {X, MEMB, SIDE, [-1.5 0; -1 1]}
%!   "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps.", -1, 1, 3, {X, MEMB, SIDE, [-1 0; -3 1]}
%!   "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps.", -1, 1, 3, {X, MEMB, SIDE, [-1 0; -2 2]}
%!   "ERROR: The MEMBERSHIP matrix has invalid values.", -1, 1, 3, {X, bad_memb, SIDE, [0 0; -1 1]}
%!   "ERROR: The MEMBERSHIP matrix has invalid values.", -1, 1.5, 3, {X, bad_memb, SIDE, [0 0; -1 1]}
%!   "ERROR: The SIDE matrix has invalid values.",      -1, 1, 3, {X, MEMB, [SIDE(1:4, :); 0 2], mask}
%! };
%! for i = 1:rows(cases)
%!   [expected, miss, valida, nout, args] = cases{i, :};
%!   msg = plugin_error("brastow", {"miss_data", "valida_dat"}, {miss, valida}, nout, args);
%!   assert(strcmp(msg, expected), 'case %d: <%s> instead of <%s>', i, msg, expected);
%! endfor
