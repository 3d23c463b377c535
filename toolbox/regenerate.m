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
%   Example
%     global miss_data memb_shape
%     miss_data = -1; memb_shape = 1;
%     FROM = [1 2 3]; TO = [0 10 20; 10 20 30];
%     v = regenerate([2; 2; 1; -1], [0.5; 0.8; 1; 1], [1; 1; 0; 0], FROM, TO)
%     % v = [20; 17; 0; -1]
%
%   See also MEXQUENDEL, BRASTOW, BUILD_MEX.

error('regenerate:notBuilt', ...
      'The MEX file regenerate is not built: run build_mex in the toolbox folder, or build with CMake.');
