% Host-level tests of regenerate: worked values for both membership shapes,
% missing data, and every fault message in the order of the checks.

%!shared FROM, TO
%! FROM = [1 2 3];
%! TO = [0 10 20; 10 20 30];

%!function use_globals(miss, shape)
%!  clear -global
%!  global miss_data memb_shape
%!  miss_data = miss;
%!  memb_shape = shape;
%!endfunction

%!test
%! % The classes have (center, half width) (0, 10), (15, 5) and (30, 10).
%! bell_08 = 15 + 5 * sqrt(log(0.8) / log(0.5));
%! %       class membership side  bell     triangle
%! cases = [2     0.5       1     20       20
%!          2     0.5      -1     10       10
%!          2     1         1     15       15
%!          2     1        -1     15       15
%!          2     0.7       0     15       15
%!          2     0.8       1     bell_08  17
%!          1     0.5      -1    -10      -10
%!          1     0.5       1     10       10
%!          1     1         0      0        0
%!          3     0.5      -1     20       20
%!          3     0.5       1     40       40
%!          2.9   0.5       1.9   20       20];
%! for shape = 0:1
%!   use_globals(-1, shape);
%!   values = regenerate(cases(:, 1), cases(:, 2), cases(:, 3), FROM, TO);
%!   assert(values, cases(:, 4 + shape), 1e-12);
%! endfor
%! clear -global

%!test
%! % A single class is centered on its lower landmark; a class of width 0
%! % gives its center; with FROM = [1 1 2] class 1 takes the first column.
%! for shape = 0:1
%!   use_globals(-1, shape);
%!   assert(regenerate([7; 7], [0.5; 0.5], [1; -1], 7, [2; 5]), [5; -1], 1e-12);
%!   assert(regenerate([2; 2], [0.6; 1], [1; -1], FROM, [0 10 10; 10 10 20]), [10; 10]);
%!   assert(regenerate(1, 0.5, 1, [1 1 2], TO), 10, 1e-12);
%! endfor
%! clear -global

%!test
%! % A missing sample gives miss_data; with miss_data 0 or NaN it gives 0.
%! % It still needs a valid membership and side.
%! use_globals(-1, 0);
%! assert(regenerate([-1; 2; -1.5], [1; 1; 0.5], [0; 0; 1], FROM, TO), [-1; 15; -1]);
%! use_globals(0, 1);
%! assert(regenerate([0; 3], [0.9; 1], [-1; 0], FROM, TO), [0; 30]);
%! use_globals(NaN, 0);
%! assert(regenerate([NaN; 0; 1], [1; 1; 1], [0; 0; 0], FROM, TO), [0; 0; 0]);
%! use_globals(-1, 0);
%! assert(size(regenerate(zeros(0, 1), zeros(0, 1), zeros(0, 1), FROM, TO)), [0 1]);
%! clear -global

%!test
%! c = [2; 2]; m = [0.5; 0.5]; s = [1; 1];
%! no = {};  % an undeclared global
%! cases = {
%!   "ERROR: REGENERATE requires five input arguments.",     -1, 0, 1, {c, m, s, FROM}
%!   "ERROR: REGENERATE requires five input arguments.",     -1, 0, 1, {c, m, s, FROM, TO, TO}
%!   "ERROR: REGENERATE requires an output argument.",       -1, 0, 0, {c, m, s, FROM, TO}
%!   "ERROR: REGENERATE requires an output argument.",       -1, 0, 2, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MISS_DATA must be declared.", no, no, 1, {1, 2, 3, 4, 5}
%!   "ERROR: The global variable MISS_DATA must be real double.", int8(-1), 0, 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MISS_DATA  must be integer or real.", [], 0, 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MISS_DATA  must be integer or real.", [-1 -1], 0, 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MEMB_SHAPE must be declared.", -1, no, 1, {1, 2, 3, 4, 5}
%!   "ERROR: The global variable MEMB_SHAPE must be real double.", -1, true, 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MEMB_SHAPE must be an integer.", -1, [0 1], 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MEMB_SHAPE must be 0 or 1.", -1, 0.5, 1, {c, m, s, FROM, TO}
%!   "ERROR: The global variable MEMB_SHAPE must be 0 or 1.", -1, 2, 1, {c, m, s, FROM, TO}
%!   "ERROR: The CLASS matrix must be real double.",         -1, 0, 1, {int32(c), m, s, FROM, TO}
%!   "ERROR: The CLASS matrix parameter must have a single column.", -1, 0, 1, {[c c], m, s, FROM, TO}
%!   "ERROR: The MEMBERSHIP matrix must be real double.",    -1, 0, 1, {c, complex(m, 1), s, FROM, TO}
%!   "ERROR: The MEMBERSHIP matrix parameter must have a single column.", -1, 0, 1, {c, [m; m]', s, FROM, TO}
%!   "ERROR: The SIDE matrix must be real double.",          -1, 0, 1, {c, m, single(s), FROM, TO}
%!   "ERROR: The SIDE matrix parameter must have a single column.", -1, 0, 1, {c, m, [s s], FROM, TO}
%!   "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions.", -1, 0, 1, {c, [m; 1], s, FROM, TO}
%!   "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions.", -1, 0, 1, {c, m, 1, FROM, TO}
%!   "ERROR: The FROM parameter must be real double.",       -1, 0, 1, {c, m, s, sparse(FROM), TO}
%!   "ERROR: The FROM paramater must be a vector.",          -1, 0, 1, {c, m, s, FROM', TO}
%!   "ERROR: The TO parameter must be real double.",         -1, 0, 1, {c, m, s, FROM, "ab"}
%!   "ERROR: The TO parameter must have two rows.",          -1, 0, 1, {c, m, s, FROM, TO'}
%!   "ERROR: The FROM and TO parameters must have the same number of columns.", -1, 0, 1, {c, m, s, [1 2], TO}
%!   "ERROR: Some landmarks are not consecutive.",           -1, 0, 1, {c, m, s, FROM, [0 12 20; 10 20 30]}
%!   "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [0 8 20; 10 20 30]}
%!   "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [10 10 20; 0 20 30]}
%!   "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [0 10 20; 10 20 NaN]}
%!   "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent.", -1, 0, 1, {c, m, s, [1 -1.5 3], TO}
%!   "ERROR: The class matrix has invalid values.",          -1, 0, 1, {[2; 4], m, s, FROM, TO}
%!   "ERROR: The class matrix has invalid values.",          -1, 0, 1, {c, m, s, zeros(1, 0), zeros(2, 0)}
%!   "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {[-1; 2], [0.3; 1], s, FROM, TO}
%!   "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {c, [0.5; 1 + eps], s, FROM, TO}
%!   "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {c, [0.5; NaN], s, FROM, TO}
%!   "ERROR: The SIDE matrix has invalid values.",           -1, 0, 1, {c, m, [1; 2], FROM, TO}
%!   % the first faulty sample decides; within a sample the class comes first
%!   "ERROR: The SIDE matrix has invalid values.",           -1, 0, 1, {[2; 4], m, [-2; 1], FROM, TO}
%!   "ERROR: The class matrix has invalid values.",          -1, 0, 1, {[4; 2], [0.2; 1], [-2; 1], FROM, TO}
%!   % the landmarks are checked before any sample
%!   "ERROR: Some landmarks are not consecutive.",           -1, 0, 1, {[4; 4], [0.2; 0.2], s, FROM, [0 12 20; 10 20 30]}
%! };
%! for i = 1:rows(cases)
%!   [expected, miss, shape, nout, args] = cases{i, :};
%!   msg = plugin_error("regenerate", {"miss_data", "memb_shape"}, {miss, shape}, nout, args);
%!   assert(strcmp(msg, expected), 'case %d: <%s> instead of <%s>', i, msg, expected);
%! endfor

%!test
%! % -0 and NaN pass as bell shape.
%! for shape = [-0, NaN]
%!   use_globals(-1, shape);
%!   assert(regenerate(2, 0.5, 1, FROM, TO), 20, 1e-12);
%! endfor
%! clear -global
