function varargout = regenerate(varargin)
%REGENERATE  Real values from qualitative triples.
%
%   VALUES = regenerate(CLASS, MEMBERSHIP, SIDE, FROM, TO)
%
%   Turns each sample's class, membership and side back into a real value.
%   Exactly five inputs and one output.
%
%   Inputs (m samples, n classes)
%     CLASS       m x 1   class of each sample; truncated to whole numbers.
%                         Each must be in FROM, or be the missing-data class.
%     MEMBERSHIP  m x 1   membership of each sample, 0.5 to 1.
%     SIDE        m x 1   side of each sample: -1 below the class center, 0
%                         at it, 1 above.
%     FROM        1 x n   the class that each column of TO belongs to.
%     TO          2 x n   landmarks: TO(1,j) the lower and TO(2,j) the upper
%                         landmark of class FROM(j). Columns run from the
%                         lowest interval to the highest; each lower
%                         landmark equals the upper one of the column before.
%
%   Output
%     VALUES      m x 1   the real value of each sample, in sample order.
%
%   Each class has a center c and a half width h: the first class is
%   centered on its lower landmark and the last on its upper one, with h
%   their width; a class between is centered in its interval, with h half
%   its width. Membership 1 is the center, 0.5 is c - h or c + h:
%     bell     (memb_shape 0): membership = exp(s*(x-c)^2), s = log(0.5)/h^2
%     triangle (memb_shape 1): membership = 1 - abs(x-c)/s, s = 2*h
%   VALUES(i) is the x with that membership on the side SIDE(i) of c.
%
%   Globals (1 x 1 real doubles, declared with GLOBAL before the call)
%     miss_data   missing-data class: a sample of that class gives the
%                 value miss_data (it still needs a valid membership and
%                 side). FROM must not contain it. 0: a sample of class 0
%                 is missing and gives 0.
%     memb_shape  0: bell shape; 1: triangle shape.
%
%   Errors (identifiers; the messages are in docs/errors.md)
%     regenerate:wrongInputCount          not 5 inputs
%     regenerate:wrongOutputCount         not 1 output
%     regenerate:undeclaredGlobal         a global is not declared
%     regenerate:globalNotRealDouble      a global is not a real double
%     regenerate:globalNotScalar          a global is not 1 x 1
%     regenerate:globalNotZeroOrOne       memb_shape is not 0 or 1
%     regenerate:classNotRealDouble       CLASS is not a real double matrix
%     regenerate:classNotColumn           CLASS is not a single column
%     regenerate:membershipNotRealDouble  MEMBERSHIP is not real double
%     regenerate:membershipNotColumn      MEMBERSHIP is not a single column
%     regenerate:sideNotRealDouble        SIDE is not a real double matrix
%     regenerate:sideNotColumn            SIDE is not a single column
%     regenerate:incompatibleSamples      CLASS, MEMBERSHIP, SIDE differ
%     regenerate:fromNotRealDouble        FROM is not a real double matrix
%     regenerate:fromNotRow               FROM is not a single row
%     regenerate:toNotRealDouble          TO is not a real double matrix
%     regenerate:toNotTwoRows             TO has not two rows
%     regenerate:incompatibleFromTo       FROM and TO differ in columns
%     regenerate:landmarksNotConsecutive  a lower landmark is not the upper
%                                         one of the column before
%     regenerate:landmarksNotIncreasing   landmarks decrease, or are NaN
%     regenerate:missingClassInFrom       FROM holds the class miss_data
%     regenerate:invalidClass             a class not in FROM, nor missing
%     regenerate:invalidMembership        a membership not 0.5 to 1
%     regenerate:invalidSide              a side not -1, 0 or 1
%     regenerate:outOfMemory              the host has no memory left
%
%   Example
%     global miss_data memb_shape
%     miss_data = -1; memb_shape = 1;
%     FROM = [1 2 3]; TO = [0 10 20; 10 20 30];
%     v = regenerate([2; 2; 1; -1], [0.5; 0.8; 1; 1], [1; 1; 0; 0], FROM, TO)
%     % v = [20; 17; 0; -1]
%
%   See also QUALITATIVE_RECODE, QUALITATIVE_LANDMARKS, MEXQUENDEL, BRASTOW, BUILD_MEX.

error('regenerate:notBuilt', ...
      'The MEX file regenerate is not built: run build_mex in the toolbox folder, or build with CMake.');

% Host-level tests of regenerate: worked values for both membership shapes,
% missing data, and every fault message in the order of the checks.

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
%!shared FROM, TO, SAVED
%! % The caller's globals, put back by the last test.
%! SAVED = __saved_globals__();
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
%!   "regenerate:wrongInputCount", "ERROR: REGENERATE requires five input arguments.",     -1, 0, 1, {c, m, s, FROM}
%!   "regenerate:wrongInputCount", "ERROR: REGENERATE requires five input arguments.",     -1, 0, 1, {c, m, s, FROM, TO, TO}
%!   "regenerate:wrongOutputCount", "ERROR: REGENERATE requires an output argument.",       -1, 0, 0, {c, m, s, FROM, TO}
%!   "regenerate:wrongOutputCount", "ERROR: REGENERATE requires an output argument.",       -1, 0, 2, {c, m, s, FROM, TO}
%!   "regenerate:undeclaredGlobal", "ERROR: The global variable MISS_DATA must be declared.", no, no, 1, {1, 2, 3, 4, 5}
%!   "regenerate:globalNotRealDouble", "ERROR: The global variable MISS_DATA must be real double.", int8(-1), 0, 1, {c, m, s, FROM, TO}
%!   "regenerate:globalNotScalar", "ERROR: The global variable MISS_DATA  must be integer or real.", [], 0, 1, {c, m, s, FROM, TO}
%!   "regenerate:globalNotScalar", "ERROR: The global variable MISS_DATA  must be integer or real.", [-1 -1], 0, 1, {c, m, s, FROM, TO}
%!   "regenerate:undeclaredGlobal", "ERROR: The global variable MEMB_SHAPE must be declared.", -1, no, 1, {1, 2, 3, 4, 5}
%!   "regenerate:globalNotRealDouble", "ERROR: The global variable MEMB_SHAPE must be real double.", -1, true, 1, {c, m, s, FROM, TO}
%!   "regenerate:globalNotScalar", "ERROR: The global variable MEMB_SHAPE must be an integer.", -1, [0 1], 1, {c, m, s, FROM, TO}
%!   "regenerate:globalNotZeroOrOne", "ERROR: The global variable MEMB_SHAPE must be 0 or 1.", -1, 0.5, 1, {c, m, s, FROM, TO}
%!   "regenerate:globalNotZeroOrOne", "ERROR: The global variable MEMB_SHAPE must be 0 or 1.", -1, 2, 1, {c, m, s, FROM, TO}
%!   "regenerate:classNotRealDouble", "ERROR: The CLASS matrix must be real double.",         -1, 0, 1, {int32(c), m, s, FROM, TO}
%!   "regenerate:classNotColumn", "ERROR: The CLASS matrix parameter must have a single column.", -1, 0, 1, {[c c], m, s, FROM, TO}
%!   "regenerate:membershipNotRealDouble", "ERROR: The MEMBERSHIP matrix must be real double.",    -1, 0, 1, {c, complex(m, 1), s, FROM, TO}
%!   "regenerate:membershipNotColumn", "ERROR: The MEMBERSHIP matrix parameter must have a single column.", -1, 0, 1, {c, [m; m]', s, FROM, TO}
%!   "regenerate:sideNotRealDouble", "ERROR: The SIDE matrix must be real double.",          -1, 0, 1, {c, m, single(s), FROM, TO}
%!   "regenerate:sideNotColumn", "ERROR: The SIDE matrix parameter must have a single column.", -1, 0, 1, {c, m, [s s], FROM, TO}
%!   "regenerate:incompatibleSamples", "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions.", -1, 0, 1, {c, [m; 1], s, FROM, TO}
%!   "regenerate:incompatibleSamples", "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions.", -1, 0, 1, {c, m, 1, FROM, TO}
%!   "regenerate:fromNotRealDouble", "ERROR: The FROM parameter must be real double.",       -1, 0, 1, {c, m, s, sparse(FROM), TO}
%!   "regenerate:fromNotRow", "ERROR: The FROM paramater must be a vector.",          -1, 0, 1, {c, m, s, FROM', TO}
%!   "regenerate:toNotRealDouble", "ERROR: The TO parameter must be real double.",         -1, 0, 1, {c, m, s, FROM, "ab"}
%!   "regenerate:toNotTwoRows", "ERROR: The TO parameter must have two rows.",          -1, 0, 1, {c, m, s, FROM, TO'}
%!   "regenerate:incompatibleFromTo", "ERROR: The FROM and TO parameters must have the same number of columns.", -1, 0, 1, {c, m, s, [1 2], TO}
%!   "regenerate:landmarksNotConsecutive", "ERROR: Some landmarks are not consecutive.",           -1, 0, 1, {c, m, s, FROM, [0 12 20; 10 20 30]}
%!   "regenerate:landmarksNotIncreasing", "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [0 8 20; 10 20 30]}
%!   "regenerate:landmarksNotIncreasing", "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [10 10 20; 0 20 30]}
%!   "regenerate:landmarksNotIncreasing", "ERROR: Some landmarks are the same or are in reverse order.", -1, 0, 1, {c, m, s, FROM, [0 10 20; 10 20 NaN]}
%!   "regenerate:missingClassInFrom", "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent.", -1, 0, 1, {c, m, s, [1 -1.5 3], TO}
%!   "regenerate:invalidClass", "ERROR: The class matrix has invalid values.",          -1, 0, 1, {[2; 4], m, s, FROM, TO}
%!   "regenerate:invalidClass", "ERROR: The class matrix has invalid values.",          -1, 0, 1, {c, m, s, zeros(1, 0), zeros(2, 0)}
%!   "regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {[-1; 2], [0.3; 1], s, FROM, TO}
%!   "regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {c, [0.5; 1 + eps], s, FROM, TO}
%!   "regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values.",     -1, 0, 1, {c, [0.5; NaN], s, FROM, TO}
%!   "regenerate:invalidSide", "ERROR: The SIDE matrix has invalid values.",           -1, 0, 1, {c, m, [1; 2], FROM, TO}
%!   % the first faulty sample decides; within a sample the class comes first
%!   "regenerate:invalidSide", "ERROR: The SIDE matrix has invalid values.",           -1, 0, 1, {[2; 4], m, [-2; 1], FROM, TO}
%!   "regenerate:invalidClass", "ERROR: The class matrix has invalid values.",          -1, 0, 1, {[4; 2], [0.2; 1], [-2; 1], FROM, TO}
%!   % the landmarks are checked before any sample
%!   "regenerate:landmarksNotConsecutive", "ERROR: Some landmarks are not consecutive.",           -1, 0, 1, {[4; 4], [0.2; 0.2], s, FROM, [0 12 20; 10 20 30]}
%! };
%! for i = 1:rows(cases)
%!   [expected_id, expected, miss, shape, nout, args] = cases{i, :};
%!   [msg, id] = __plugin_error__("regenerate", {"miss_data", "memb_shape"}, {miss, shape}, nout, args);
%!   assert(strcmp(msg, expected) && strcmp(id, expected_id), 'case %d: %s <%s> instead of %s <%s>', i, id, msg, expected_id, expected);
%! endfor

%!test
%! % -0 and NaN pass as bell shape.
%! for shape = [-0, NaN]
%!   use_globals(-1, shape);
%!   assert(regenerate(2, 0.5, 1, FROM, TO), 20, 1e-12);
%! endfor
%! clear -global

%!error <^regenerate: ERROR: REGENERATE requires five input arguments\.$> regenerate(1, 1, 0, 1)
%!error id=regenerate:wrongInputCount regenerate(1, 1, 0, 1)
%!error <^regenerate: ERROR: REGENERATE requires an output argument\.$> [a, b] = regenerate(1, 1, 0, 1, [0; 1])
%!error id=regenerate:wrongOutputCount [a, b] = regenerate(1, 1, 0, 1, [0; 1])

%!test
%! % The caller's globals are back as they were.
%! __saved_globals__(SAVED);

%!demo
%! % The values that the memberships 0.5 to 1 give on both sides of each of
%! % three classes, for both membership shapes.
%! global miss_data memb_shape
%! miss_data = -1;
%! FROM = [1 2 3]; TO = [0 10 20; 10 20 30];
%! u = linspace(0.5, 1, 11)';
%! for shape = 0:1
%!   memb_shape = shape;
%!   subplot(2, 1, shape + 1);
%!   hold on;
%!   for class = FROM
%!     below = regenerate(class * ones(11, 1), u, -ones(11, 1), FROM, TO);
%!     above = regenerate(class * ones(11, 1), u, ones(11, 1), FROM, TO);
%!     plot([below; flipud(above)], [u; flipud(u)]);
%!   endfor
%!   hold off;
%!   title(sprintf("memb\\_shape = %d", shape));
%!   ylabel("membership");
%! endfor
%! xlabel("regenerated value");
