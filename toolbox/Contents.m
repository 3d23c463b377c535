% Qualitative modelling toolbox
% Version 1.0.0
%
% MEX files
%   mexquendel             - Search the optimal mask of a qualitative model.
%   brastow                - Input/output model of qualitative data seen through a mask.
%   regenerate             - Real values from qualitative triples.
%
% Qualitative data
%   qualitative_recode     - Qualitative triples of measured values.
%   qualitative_landmarks  - Classes and landmarks for recoding measured values.
%
% Forecasting
%   qualitative_model_rows - The data row that each row of a brastow model comes from.
%   qualitative_forecast   - Forecast of the outputs of a qualitative model, by nearest neighbors.
%
% Building (in the source tree only)
%   build_mex              - Build the MEX files mexquendel, brastow and regenerate.
%
% BSD-3-Clause license (file LICENSE). Copyright (c) 2026, the qualitative toolbox contributors.
